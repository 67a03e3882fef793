// HDIP_LIFETIMEBOUND marks a result that refers into an argument or, after a member function's
// parameter list, into the object itself, so that clang warns (-Wdangling, on by default) where
// such a result is kept past the end of a temporary it refers into:
//
//   const auto& name = TokenDefinition(nullptr, native).Designator();   // warns: dangles
//
// What clang (14) catches, and what it does not (tests/compile/DanglingResults.cpp pins both):
// - caught: a reference, pointer, std::span or view kept straight from a marked call on a
//   temporary, also through a chain of marked calls: TokenDefinition's Designator, DisplayName
//   and Scope, TokenValueDefinition's Designator, a sequence's Contiguous, DesignatorMap's Find
//   and Entries, TokenManager's ReloadProtocols and ReloadDefinitions, TokenFinder's FieldsOf
//   (kept, or walked by range-for over a temporary finder);
// - not caught: anything reached through a std::shared_ptr, a std::optional or a container, whose
//   operators carry no mark (`*enumerator.Current()->Designator()`,
//   `TokenManager(&model).Definitions()->Contiguous()`,
//   `*TokenManager(&model).FindTokenDefinition(d)`, `std::string_view v = *definition.Designator()`
//   of a temporary definition, `finder.Complete(prefix, n).matches[0]` of a temporary finder,
//   range-for over `*TokenManager(&model).Definitions()`), and a result kept past the end of a
//   named object's scope (a FieldsOf view assigned out of the block that held its finder):
//   -Wdangling only knows temporaries.
//
// It expands to nothing where the compiler has no such attribute: g++ 12 has none (nor a
// dangling-reference warning, which came with g++ 13). A host may define it before including any
// header of the library.
#pragma once

#ifndef HDIP_LIFETIMEBOUND
#if defined(__has_cpp_attribute)
#if __has_cpp_attribute(clang::lifetimebound)
#define HDIP_LIFETIMEBOUND [[clang::lifetimebound]]
#endif
#endif
#endif
#ifndef HDIP_LIFETIMEBOUND
#define HDIP_LIFETIMEBOUND
#endif
