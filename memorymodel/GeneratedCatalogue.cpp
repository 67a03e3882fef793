/*
 * Fills a model with made-up protocols and fields drawn from a seeded generator. GenerateCatalogue
 * adds the protocols first and keeps their ids, then deals the fields out to them in equal runs,
 * the last perhaps shorter. The helpers share one generator, so adding, dropping or reordering a
 * draw changes the names that follow.
 */
#include "GeneratedCatalogue.h"

#include <random>
#include <string>

namespace memorymodel {

namespace {

constexpr const char* kWords[] = {
    "src",   "dst",  "addr",  "port",   "len",    "type", "flags", "seq",    "ack",  "window",
    "hdr",   "ttl",  "proto", "id",     "code",   "data", "opt",   "status", "name", "value",
    "count", "time", "class", "offset", "length", "crc",  "mask",  "mode",   "ver",  "reserved",
};

std::string Word(std::mt19937_64& random) {
    return kWords[random() % (sizeof kWords / sizeof kWords[0])];
}

// A protocol designator of 6 to 14 bytes: letters and digits, unique by its number.
std::string ProtocolName(std::mt19937_64& random, std::size_t number) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz";
    std::string name;
    const std::size_t letters = 4 + random() % 7;
    for (std::size_t i = 0; i < letters; ++i) name += kLetters[random() % 26];
    return name + std::to_string(number % 1000) +
           (number >= 1000 ? std::to_string(number / 1000) : "");
}

// A field's own designator: one segment (two parts once qualified) or two to four.
std::string FieldName(std::mt19937_64& random, std::size_t number) {
    // Half the names have one segment, the rest two to four.
    const std::size_t segments = random() % 2 == 0 ? 1 : 2 + random() % 3;
    std::string name;
    for (std::size_t i = 0; i < segments; ++i) {
        if (i) name += '.';
        name += Word(random);
        if (segments == 1 || random() % 2) name += '_' + Word(random);
    }
    // The words hold no digits, so different numbers always give different names within a
    // protocol.
    return name + std::to_string(number);
}

}  // namespace

GeneratedCounts GenerateCatalogue(MemoryNetworkModel& model, std::size_t fields,
                                  std::size_t fieldsPerProtocol, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    GeneratedCounts counts;
    // Rounds up: 81 fields at 80 a protocol give (81 + 79) / 80 = 2. fieldsPerProtocol must not be
    // 0.
    counts.protocols = (fields + fieldsPerProtocol - 1) / fieldsPerProtocol;
    std::vector<int> protocols;
    for (std::size_t p = 0; p < counts.protocols; ++p) {
        const std::string name = ProtocolName(random, p);
        protocols.push_back(model.AddProtocol(name, "Protocol " + name));
    }
    for (std::size_t f = 0; f < fields; ++f) {
        // At 80 a protocol, field 85 goes to protocol 1 as its number 5.
        const int protocol = protocols[f / fieldsPerProtocol];
        const std::string name = FieldName(random, f % fieldsPerProtocol);
        // Cycles through the codes 0 to 8, the range FieldFormatCode returns.
        model.AddField(protocol, name, "Field " + name, static_cast<KOSM::VTokenFormat>(f % 9));
    }
    counts.fields = fields;
    return counts;
}

}  // namespace memorymodel
