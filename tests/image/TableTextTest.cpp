#include <gtest/gtest.h>

#include "ColumnSpecCases.h"
#include "text/TableText.h"

using Rows = std::vector<std::vector<std::string>>;

TEST(TableText, ReaderSplitsRowsAndCells) {
  const struct {
    const char* text;
    Rows rows;
  } cases[] = {
      {"", {}},
      {"|", {{""}}},
      {"a,b|c|", {{"a", "b"}, {"c"}}},
      {"a,b|c,d|", {{"a", "b"}, {"c", "d"}}},
      {"x||y|", {{"x"}, {""}, {"y"}}},
      {"a,,c|", {{"a", "", "c"}}},
      {"a  ,b|", {{"a  ", "b"}}},         // blanks belong to their cell
      {"a|b", {{"a"}, {"b"}}},            // an unterminated rest is one more row
      {"a\\,b,c|", {{"a,b", "c"}}},       // escaped separators stay in their cell
      {"a\\|b|c|", {{"a|b"}, {"c"}}},
      {"a\\\\,b|", {{"a\\", "b"}}},
      {"a\\", {{"a"}}},                   // a lone trailing escape ends the text
  };
  for (const auto& c : cases) EXPECT_EQ(ParseTable(c.text), c.rows) << '"' << c.text << '"';
}

TEST(TableText, ColumnSpecs) {
  for (const ColumnSpecCase& c : kColumnSpecCases) EXPECT_EQ(SplitColumnSpec(c.spec), c.titles) << c.spec;
}

TEST(TableText, EscapedValuesComeBackWhole) {
  for (const char* value : {"x,y", "a|b", "back\\slash", ",|\\", "", "plain"}) {
    const std::string text = EscapeCell(value) + ",next|";
    EXPECT_EQ(ParseTable(text), (Rows{{value, "next"}})) << value;
  }
}

TEST(TableText, DecodesCodePage936) {
  EXPECT_EQ(DecodeCp936("KERNEL32.dll"), "KERNEL32.dll");
  EXPECT_EQ(DecodeCp936("\xD6\xD0\xCE\xC4"), "中文");
  // A lead byte with no trail byte, and a byte that no character starts with.
  EXPECT_EQ(DecodeCp936("a\xD6"), "a\xEF\xBF\xBD");
  EXPECT_EQ(DecodeCp936("\xFF" "b"), "\xEF\xBF\xBD" "b");
  EXPECT_EQ(ImageText("x,\xD6\xD0"), "x\\,中");
}
