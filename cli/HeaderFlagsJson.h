// The header fields' coded values by name in `quillet-dump --json`, written
// beside the raw values they decode: the file header's Machine and
// Characteristics, the optional header's Subsystem and DllCharacteristics, a
// section's Characteristics and its long name ("/4" -> ".debug_info").
#pragma once

#include <cstdint>
#include <optional>

#include "format/PeStructs.h"

class CPeParser;
class JsonWriter;

// "MachineName" and "CharacteristicsNames"; null where the field is not in the file.
void WriteFileHeaderFlags(JsonWriter& w, std::optional<uint64_t> machine, std::optional<uint64_t> characteristics);
// "SubsystemName" and "DllCharacteristicsNames".
void WriteOptionalHeaderFlags(JsonWriter& w, std::optional<uint64_t> subsystem, std::optional<uint64_t> dllCharacteristics);
// "longName" and "CharacteristicsNames" of a section header (null: cut by the end of the file).
void WriteSectionFlags(JsonWriter& w, const CPeParser& parser, const IMAGE_SECTION_HEADER* header,
                       std::optional<uint64_t> characteristics);
