/*
 * Writes the JSON members that name the coded values of PE header fields, each beside its raw
 * value. A raw value that is absent, or a section header that is missing, makes its member null.
 * Two local helpers write a key followed by either the names or null.
 */
#include "HeaderFlagsJson.h"

#include <string>
#include <vector>

#include "JsonFields.h"
#include "JsonWriter.h"
#include "text/TableText.h"
#include "walk/CoffSymbolWalk.h"
#include "walk/HeaderFlags.h"

namespace {

void Names(JsonWriter& w, std::string_view key, const std::optional<std::vector<std::string>>& names) {
  w.Key(key);
  // An absent names list is written as null, not as an empty array.
  names ? WriteNames(w, *names) : w.Null();
}

void Name(JsonWriter& w, std::string_view key, const char* name) {
  w.Key(key);
  name ? w.String(name) : w.Null();
}

}  // namespace

void WriteFileHeaderFlags(JsonWriter& w, std::optional<uint64_t> machine, std::optional<uint64_t> characteristics) {
  // Raw values arrive as 64-bit numbers and are cut to the field's 16-bit width before being
  // looked up.
  Name(w, "MachineName", machine ? MachineName(static_cast<uint16_t>(*machine)) : nullptr);
  Names(w, "CharacteristicsNames", characteristics ? std::optional(FileCharacteristicsText(static_cast<uint16_t>(*characteristics)))
                                                   : std::nullopt);
}

void WriteOptionalHeaderFlags(JsonWriter& w, std::optional<uint64_t> subsystem, std::optional<uint64_t> dllCharacteristics) {
  Name(w, "SubsystemName", subsystem ? SubsystemName(static_cast<uint16_t>(*subsystem)) : nullptr);
  Names(w, "DllCharacteristicsNames",
        dllCharacteristics ? std::optional(DllCharacteristicsText(static_cast<uint16_t>(*dllCharacteristics)))
                           : std::nullopt);
}

void WriteSectionFlags(JsonWriter& w, const CPeParser& parser, const IMAGE_SECTION_HEADER* header,
                       std::optional<uint64_t> characteristics) {
  // Without a section header there is no long name to look up, so longName is null.
  const std::optional<std::string> longName = header ? LongSectionName(parser, *header) : std::nullopt;
  w.Key("longName");
  // The long name's bytes are decoded as CP936 before they are written as a JSON string.
  longName ? w.String(DecodeCp936(*longName)) : w.Null();
  Names(w, "CharacteristicsNames",
        characteristics ? std::optional(SectionCharacteristicsText(static_cast<uint32_t>(*characteristics)))
                        : std::nullopt);
}
