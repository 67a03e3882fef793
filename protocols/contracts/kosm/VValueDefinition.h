// The native record of one value of a token's value table.
//
// Native code fills a record and passes it by pointer to
// KOSM::IValueTableDefinition::AddValueDefinition. The record, its designator text and its value
// bytes belong to the native caller and are valid only for the duration of that call: whoever
// reads it copies what it needs and keeps no pointer into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "contracts/kosm/Types.h"

namespace KOSM {

struct VValueDefinition {
    // Bytes the library never reads; the native side may use them as it likes. Every member
    // starts as 0 or null, so that a designated initialiser may leave out any of them.
    std::uint64_t reserved0 = 0;
    // NUL-terminated 8-bit text naming the value, or null for no text.
    const char* designator = nullptr;
    // Display-format code of the value.
    VTokenFormat format = 0;
    std::uint32_t reserved1 = 0;
    // Number of bytes at valueData; only counts of 0 to 4 are decoded.
    std::uint32_t valueSize = 0;
    std::uint32_t reserved2 = 0;
    // The value's bytes, least significant first; no alignment is required.
    const void* valueData = nullptr;
};

static_assert(std::is_standard_layout_v<VValueDefinition>);
static_assert(sizeof(VValueDefinition) == 40);
static_assert(offsetof(VValueDefinition, designator) == 8);
static_assert(offsetof(VValueDefinition, format) == 16);
static_assert(offsetof(VValueDefinition, valueSize) == 24);
static_assert(offsetof(VValueDefinition, valueData) == 32);

}  // namespace KOSM
