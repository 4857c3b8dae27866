// JSON string literals that are always valid UTF-8 and always on one line:
// quotes, backslashes and every character that some reader takes for a line
// break or a control (C0, DEL, C1, U+2028, U+2029) escaped, bytes that are not
// UTF-8 replaced by U+FFFD. A line of JSON Lines is then one line for every
// reader, Python's str.splitlines() included.
#pragma once

#include <string>
#include <string_view>

// The two spellings the outputs use for what must be escaped. The named fields
// of `--json` (everything before its resources and relocations) keep the
// spelling of the library that first wrote them; every table keeps its own.
enum class JsonEscape {
  // \uXXXX in upper case for every character escaped; one U+FFFD for each
  // byte that does not begin a whole UTF-8 sequence.
  kHexUpper,
  // \b \t \n \f \r, \uxxxx in lower case for the other characters escaped;
  // one U+FFFD for each broken sequence (its longest well-formed beginning,
  // or a byte that begins none).
  kShortLower,
};

// Appends the text as a quoted JSON string.
void AppendJsonString(std::string& out, std::string_view text, JsonEscape escape = JsonEscape::kHexUpper);
