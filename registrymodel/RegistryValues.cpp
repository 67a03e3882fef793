// SPDX-License-Identifier: GPL-2.0-or-later
// Part of registrymodel/, which links libwireshark (see LICENSE-NOTE.md).
//
// The value tables of the registry's fields, handed over one value at a time, read as
// `tshark -G values` reads them.
#include <epan/proto.h>

#include <string>
#include <vector>

#include "FieldFormat.h"
#include "RegistryModel.h"
#include "RegistryNative.h"

namespace registrymodel {

namespace {

// Hands one value to sink in a record that lives for the call only.
class ValueSink {
  public:
    ValueSink(KOSM::IValueTableDefinition& sink, KOSM::VTokenFormat format)
        : mSink(sink), mFormat(format) {}

    void Add(std::int64_t value, const char* text) {
        unsigned char bytes[8];
        KOSM::VValueDefinition record{};
        record.designator = text;
        record.format = mFormat;
        record.valueSize = static_cast<std::uint32_t>(memorymodel::WriteValueBytes(value, bytes));
        record.valueData = bytes;
        mSink.AddValueDefinition(&record);
        ++mCount;
    }
    std::size_t Count() const noexcept { return mCount; }

  private:
    KOSM::IValueTableDefinition& mSink;
    KOSM::VTokenFormat mFormat;
    std::size_t mCount = 0;
};

void AddValueStrings(const value_string* values, ValueSink& sink) {
    for (; values && values->strptr; ++values) sink.Add(values->value, values->strptr);
}

void AddValue64Strings(const val64_string* values, ValueSink& sink) {
    for (; values && values->strptr; ++values)
        sink.Add(static_cast<std::int64_t>(values->value), values->strptr);
}

void AddRangeStrings(const range_string* ranges, ValueSink& sink) {
    for (; ranges && ranges->strptr; ++ranges)
        sink.Add(static_cast<std::int64_t>(ranges->value_min), ranges->strptr);
}

void AddTable(const header_field_info& field, ValueSink& sink) {
    const void* strings = field.strings;
    const int display = field.display;
    if (!strings) return;
    if (field.type == FT_BOOLEAN) {
        const auto* texts = static_cast<const true_false_string*>(strings);
        sink.Add(1, texts->true_string);
        sink.Add(0, texts->false_string);
        return;
    }
    if (!IsIntegerType(field.type) || FIELD_DISPLAY(display) == BASE_CUSTOM ||
        (display & BASE_PROTOCOL_INFO))
        return;
    if (display & BASE_RANGE_STRING) {
        AddRangeStrings(static_cast<const range_string*>(strings), sink);
    } else if (display & BASE_EXT_STRING) {
        if (display & BASE_VAL64_STRING)
            AddValue64Strings(static_cast<const val64_string_ext*>(strings)->_vs_p, sink);
        else
            AddValueStrings(static_cast<const value_string_ext*>(strings)->_vs_p, sink);
    } else if (display & BASE_VAL64_STRING) {
        AddValue64Strings(static_cast<const val64_string*>(strings), sink);
    } else if (!(display & BASE_UNIT_STRING)) {
        AddValueStrings(static_cast<const value_string*>(strings), sink);
    }
}

}  // namespace

std::optional<std::size_t> RegistryModel::ReportValueTable(
    std::string_view abbreviation, KOSM::IValueTableDefinition& sink) const {
    if (abbreviation.find('\0') != std::string_view::npos) return std::nullopt;
    const std::string name(abbreviation);
    const header_field_info* found = proto_registrar_get_byname(name.c_str());
    if (!found) return std::nullopt;
    if (proto_registrar_is_protocol(found->id)) return 0;
    // Every registration of the abbreviation, in the order of registration, as a dump lists
    // their values.
    const std::vector<const header_field_info*> registrations = RegistrationsOf(found);
    std::size_t count = 0;
    for (const header_field_info* field : registrations) {
        ValueSink values(sink, FormatOf(*field));
        AddTable(*field, values);
        count += values.Count();
    }
    return count;
}

}  // namespace registrymodel
