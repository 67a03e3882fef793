// How the library calls the native model: the out-parameter rule in one place, and the reading
// of native text.
//
// Out-parameters are cleared before every call and read only after the call succeeded; a failed
// call's out-value is never looked at, whatever the model wrote into it. (GetType and GetFormat
// are read differently, on purpose: see TokenDefinition.cpp.)
#pragma once

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "contracts/kosm/Types.h"

namespace Halvik::Dorrant::IP::internal {

// Calls call(&out) with out cleared; returns out on success and nullptr on failure.
template <class T, class Call>
T* FetchPointer(Call&& call) {
    T* out = nullptr;
    if (call(&out) != KOSM::kSuccess) return nullptr;
    return out;
}

// The text a native text read left in a buffer of kTextCapacity bytes: the bytes up to the
// first NUL, and never more than the buffer holds when the model wrote no NUL at all.
inline std::string_view TextIn(const char* buffer) noexcept {
    const void* nul = std::memchr(buffer, 0, KOSM::kTextCapacity);
    const auto size = nul ? static_cast<const char*>(nul) - buffer : KOSM::kTextCapacity;
    return {buffer, static_cast<std::size_t>(size)};
}

// Calls read(capacity, buffer) and, on success, copies the text into into (kTextCapacity bytes)
// and views it there; absent on failure.
template <class Read>
std::optional<std::string_view> ReadTextInto(char* into, char* buffer, Read&& read) {
    if (read(KOSM::kTextCapacity, buffer) != KOSM::kSuccess) return std::nullopt;
    const std::string_view text = TextIn(buffer);
    std::memcpy(into, text.data(), text.size());
    return std::string_view(into, text.size());
}

}  // namespace Halvik::Dorrant::IP::internal
