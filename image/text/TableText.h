// Table text: a whole table as one string. Every row ends with '|', cells are
// separated by ','. Values that come from the image go through ImageText()
// (or EscapeCell() for text that is already UTF-8), which puts '\' before each
// '\', ',' and '|'; the reader takes the character after a '\' as text. Column
// specs are titles joined by '|'.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// '\' before each '\', ',' and '|' of a UTF-8 text.
std::string EscapeCell(std::string_view utf8);

// Bytes of the image (code page 936 text) as UTF-8; undecodable bytes become U+FFFD.
std::string DecodeCp936(std::string_view raw);

// A value read from the image, ready to stand in one cell: decoded, then escaped.
std::string ImageText(std::string_view raw);

// Calls fn(row) for every row of a table text, in order, each row still
// escaped (as AddRow takes it). A rest after the last '|' counts as one more
// row; the empty text has no rows.
template <class Fn>
void ForEachRow(std::string_view text, Fn&& fn) {
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\\') {
      i += 2;
      continue;
    }
    if (c == '|') {
      fn(text.substr(start, i - start));
      start = i + 1;
    }
    ++i;
  }
  if (start < text.size()) fn(text.substr(start));
}

// The pieces of a text split at each unescaped separator, unescaped. A text
// ending with the separator has one more, empty, piece; the empty text has one
// empty piece.
std::vector<std::string> SplitPieces(std::string_view text, char sep);

// The cells of one row text.
inline std::vector<std::string> SplitCells(std::string_view row) { return SplitPieces(row, ','); }

// The column titles of a column spec.
inline std::vector<std::string> SplitColumnSpec(std::string_view spec) { return SplitPieces(spec, '|'); }

// A whole table text as rows of unescaped cells.
std::vector<std::vector<std::string>> ParseTable(std::string_view text);
