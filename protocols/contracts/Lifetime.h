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
//   range-for over `*TokenManager(&model).Definitions()`, range-for over `*definition.Values()`,
//   a std::string_view of `analyzer.Analyze(f).error.message`, a reference to
//   `analyzer.Analyze(f, c).completion.suggestions.front()`, a reference to
//   `*VValueTableConsumer().GetValueDefinitions()`), and a result kept past the end of a named
//   object's scope (a FieldsOf view assigned out of the block that held its finder): -Wdangling
//   only knows temporaries. A std::shared_ptr is neither an owner nor a pointer to clang's
//   analysis (what it points to may have other owners), and a data member of a temporary result
//   carries no mark, so nothing in a header can make these warn.
//
// Range-for over `*f()`, where f() returns a std::shared_ptr (or any owner) by value, is the
// one trap every host meets: the loop binds the sequence the pointer points to, and the pointer,
// a temporary of the range's expression, is destroyed before the first step (C++23 keeps such
// temporaries for the loop, P2718, which g++ 12 and clang 14 do not implement; clang 19 does, in
// -std=c++23). It is sound wherever something else owns the sequence too: `*manager.Protocols()`
// while the manager lives, `*consumer.GetValueDefinitions()` while the consumer lives. It
// dangles where the pointer is the only owner, as for TokenDefinition::Values(), which makes a
// new sequence on every read:
//
//   for (const auto& v : *definition->Values()) { ... }     // dangles: the sequence is freed
//   auto values = definition->Values();                       // sound: the pointer is kept
//   for (const auto& v : *values) { ... }
//   for (const auto& v : definition->Values()) { ... }       // sound: range-for over the pointer
//                                                            // keeps it for the loop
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
