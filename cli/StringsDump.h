// `quillet-dump FILE --strings [--min N] [--encoding ascii|utf16le|both]`:
// the file's strings as GNU strings -a finds them, one a line (offset, RVA,
// section, encoding, text), or as the "strings" member of the file's JSON.
#pragma once

#include <optional>
#include <string_view>

#include "walk/StringsWalk.h"

class CPeParser;
class JsonWriter;
class Out;

// --min: a decimal number from 1 to 65,536.
std::optional<uint32_t> ParseStringsMin(std::string_view text);
// --encoding: "ascii", "utf16le" or "both"; false for anything else.
bool ParseStringsEncoding(std::string_view text, StringsOptions& options);

// The strings of the parser's file (its bytes as they lie in the file).
StringsTable FileStrings(const CPeParser& parser, const StringsOptions& options);

// One TAB-separated line a string: the offset and the RVA in hexadecimal
// (the RVA empty where the image does not map the string), the section or
// place, the encoding and the text, made terminal-safe; cut at the output bound.
void PrintStrings(Out& out, const StringsTable& table);
// The member "strings": [{"offset", "rva", "section", "encoding", "text"}].
void WriteStringsJson(JsonWriter& w, const StringsTable& table);
