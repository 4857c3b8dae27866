// The version record (VS_VERSIONINFO) of a version resource: the fixed file
// information, every StringFileInfo table with its key/value pairs, and the
// VarFileInfo translations. The nested blocks (a length, a value length, a
// type, a UTF-16 key, then the value and the children, each on a 32-bit
// boundary) are read within their parent's length and the data's bytes; a
// block of length below 6 ends its list, so every step moves forward.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "format/ResourceStructs.h"

class CPeParser;
struct ResourceDataEntry;

struct VersionString {
  std::string key;    // UTF-8
  std::string value;  // UTF-8
};

struct VersionStringTable {
  std::string key;  // "040904B0": language and code page
  std::vector<VersionString> strings;
};

struct VersionInfo {
  bool present = false;  // the data holds a version record
  std::optional<VS_FIXEDFILEINFO> fixed;
  std::vector<VersionStringTable> tables;
  std::vector<uint32_t> translations;  // as stored: the language in the low 16 bits, the code page in the high
};

VersionInfo ParseVersionInfo(std::span<const uint8_t> data);
VersionInfo VersionInfoOf(const CPeParser& parser, const ResourceDataEntry& data);

// "1.2.3.4" from the two halves of a version field.
std::string VersionNumberText(uint32_t ms, uint32_t ls);
// The names of the flags set, separated by blanks ("VS_FF_DEBUG VS_FF_PATCHED").
std::string FileFlagsText(uint32_t flags);
// "VOS_NT_WINDOWS32", "VFT_DLL", "VFT2_DRV_PRINTER"...; empty when unknown.
std::string FileOsText(uint32_t os);
std::string FileTypeText(uint32_t type);
std::string FileSubtypeText(uint32_t type, uint32_t subtype);
// "040904B0": a translation as the key of its string table.
std::string TranslationText(uint32_t translation);
