// JSON string literals that are always valid UTF-8: control characters, quotes
// and backslashes escaped, bytes that are not UTF-8 replaced by U+FFFD.
#pragma once

#include <string>
#include <string_view>

// Appends the text as a quoted JSON string.
void AppendJsonString(std::string& out, std::string_view text);
