// Compiled, never run: a host written against 0.1 includes the finder at its old place, and
// builds at -Werror without a word from the library (the header there only forwards).
#include "catalogue/TokenFinder.h"
#include "catalogue/TokenManager.h"

std::size_t Complete(const Halvik::Dorrant::IP::TokenManager& manager) {
    const Halvik::Dorrant::IP::TokenFinder finder(manager);
    return finder.Complete("tcp.", 20).total;
}
