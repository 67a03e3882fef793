// A host plugin: a shared object that links the library (the installed static archive, in
// .ci/package-check) and answers one lookup for the program that loads it with dlopen.
#include "TinyModel.h"
#include "catalogue/TokenManager.h"

extern "C" __attribute__((visibility("default"))) int token_plugin_scope_matches(
    const char* designator, const char* scope) {
    tiny::TinyModel model;
    Halvik::Dorrant::IP::TokenManager manager(&model);
    const auto found = manager.FindTokenDefinition(designator);
    return found && found->Scope() && found->Scope()->Designator() == scope ? 1 : 0;
}
