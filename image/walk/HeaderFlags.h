// Names of the header fields' coded values, as data tables: the file header's
// Machine and Characteristics, the optional header's Subsystem and
// DllCharacteristics, and a section's Characteristics (with its alignment
// field). The names are the format's (IMAGE_FILE_DLL, IMAGE_SCN_MEM_READ, ...).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct FlagName {
  uint32_t bit;
  const char* name;
};

// The names of the bits of `value` that the table names, in table order, then
// the bits it does not name as one hexadecimal value ("0x00000040").
std::vector<std::string> FlagNames(std::span<const FlagName> table, uint32_t value);

// IMAGE_FILE_MACHINE_ name of a Machine value; null when unknown.
const char* MachineName(uint16_t machine);
// IMAGE_SUBSYSTEM_ name of a Subsystem value; null when unknown.
const char* SubsystemName(uint16_t subsystem);

std::vector<std::string> FileCharacteristicsText(uint16_t characteristics);
std::vector<std::string> DllCharacteristicsText(uint16_t characteristics);
// The flags of a section's Characteristics and, when its alignment field
// (bits 20-23) is not 0, IMAGE_SCN_ALIGN_nBYTES in its place.
std::vector<std::string> SectionCharacteristicsText(uint32_t characteristics);
