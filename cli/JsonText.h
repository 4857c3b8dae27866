// JSON string literals that are always valid UTF-8: control characters, quotes
// and backslashes escaped, bytes that are not UTF-8 replaced by U+FFFD.
#pragma once

#include <string>
#include <string_view>

// The two spellings the outputs use for what must be escaped. The named fields
// of `--json` (everything before its resources and relocations) keep the
// spelling of the library that first wrote them; every table keeps its own.
enum class JsonEscape {
  // \u00XX in upper case for every control character and DEL; one U+FFFD for
  // each byte that does not begin a whole UTF-8 sequence.
  kHexUpper,
  // \b \t \n \f \r, \u00xx in lower case for the other control characters,
  // DEL as it stands; one U+FFFD for each broken sequence (its longest
  // well-formed beginning, or a byte that begins none).
  kShortLower,
};

// Appends the text as a quoted JSON string.
void AppendJsonString(std::string& out, std::string_view text, JsonEscape escape = JsonEscape::kHexUpper);
