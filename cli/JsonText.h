// JSON string literals that are always valid UTF-8: control characters, quotes
// and backslashes escaped, bytes that are not UTF-8 replaced by U+FFFD.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Appends the text as a quoted JSON string.
void AppendJsonString(std::string& out, std::string_view text);

// A value as the "...Hex" fields give it beside a 64-bit number: "0x" and its
// lower-case hex digits without leading zeros ("0x140000000").
std::string JsonHex(uint64_t v);
