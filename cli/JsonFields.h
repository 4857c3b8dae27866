// What the JSON writers of `quillet-dump --json` share: the names of the
// walks' enumerators, texts read from the image, 64-bit values with their
// hexadecimal twin, lists of names, and where a directory's table lies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class JsonWriter;

// A walk's text of an enumerator as the JSON spells it: the first word in
// lower case, the others capitalised ("past file" -> "pastFile",
// "NSIS installer" -> "nsisInstaller").
std::string JsonEnumName(std::string_view text);

// Text from the file, as code page 936; null when the file does not hold it.
JsonWriter& WriteImageText(JsonWriter& w, const std::optional<std::string>& raw);

// A value that is 64 bits wide in one of the forms: the member `name` with
// the number, and "<name>Hex" with its hexadecimal string.
void WriteWide(JsonWriter& w, std::string_view name, std::optional<uint64_t> v);

// Names as an array of strings.
JsonWriter& WriteNames(JsonWriter& w, const std::vector<std::string>& names);

// The member `key`: a data directory entry {"VirtualAddress", "Size"}.
void WriteDataDirectory(JsonWriter& w, std::string_view key, uint32_t rva, uint32_t size);

// Where a directory's table lies and how its walk ended: "directory" (the
// entry it was found through), then "fileOffset" and "end" (the walk's text
// of its end) when given.
void WriteDirectoryPlace(JsonWriter& w, uint32_t rva, uint32_t size, std::optional<uint64_t> fileOffset,
                         const char* endText = nullptr);
