// Deprecated: TokenFinder moved to its own layer in 0.2.0. Include "finder/TokenFinder.h".
//
// This header only forwards there, so that a host's `#include "catalogue/TokenFinder.h"` written
// against 0.1 still compiles; it says so in no diagnostic, since a #pragma message or #warning
// would fail a host that builds with -Werror, and it is removed in the next minor release (see
// CHANGELOG.md).
#pragma once

#include "finder/TokenFinder.h"  // IWYU pragma: export
