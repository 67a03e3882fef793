// HDIP_LIFETIMEBOUND marks a result that refers into an argument or, after a member function's
// parameter list, into the object itself, so that clang warns (-Wdangling, on by default) where
// such a result is kept past the end of a temporary it refers into:
//
//   const auto& name = TokenDefinition(nullptr, native).Designator();   // warns: dangles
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
