/*
 * Small helpers that write the shared members of the JSON output through JsonWriter's chained
 * calls.
 */
#include "JsonFields.h"

#include <cctype>

#include "JsonWriter.h"
#include "text/TableText.h"

std::string JsonEnumName(std::string_view text) {
  std::string name;
  bool wordStart = false;
  for (const char c : text) {
    // Spaces are dropped; each marks the next letter as a word start, except before the first
    // letter, so leading spaces do not capitalise it.
    if (c == ' ') {
      wordStart = !name.empty();
      continue;
    }
    // The cast keeps std::toupper and std::tolower defined for bytes above 0x7F.
    const auto u = static_cast<unsigned char>(c);
    name += static_cast<char>(wordStart ? std::toupper(u) : std::tolower(u));
    wordStart = false;
  }
  return name;
}

JsonWriter& WriteImageText(JsonWriter& w, const std::optional<std::string>& raw) {
  return raw ? w.String(DecodeCp936(*raw)) : w.Null();
}

void WriteWide(JsonWriter& w, std::string_view name, std::optional<uint64_t> v) {
  w.Key(name).Number(v);
  std::string hexName(name);
  hexName += "Hex";
  w.Key(hexName).Hex(v);
}

JsonWriter& WriteNames(JsonWriter& w, const std::vector<std::string>& names) {
  w.BeginArray();
  for (const std::string& n : names) w.String(n);
  return w.EndArray();
}

void WriteDataDirectory(JsonWriter& w, std::string_view key, uint32_t rva, uint32_t size) {
  w.Key(key).BeginObject().Field("VirtualAddress", rva).Field("Size", size).EndObject();
}

void WriteDirectoryPlace(JsonWriter& w, uint32_t rva, uint32_t size, std::optional<uint64_t> fileOffset,
                         const char* endText) {
  WriteDataDirectory(w, "directory", rva, size);
  if (fileOffset) w.Field("fileOffset", *fileOffset);
  // The walk's text of its end is turned into its JSON spelling, so "past file" becomes
  // "pastFile".
  if (endText) w.Field("end", JsonEnumName(endText));
}
