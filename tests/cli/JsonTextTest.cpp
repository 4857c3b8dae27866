// The two spellings of JSON strings, and the writer's commas across flushes.
#include <gtest/gtest.h>

#include <string>

#include "JsonText.h"
#include "JsonWriter.h"

namespace {

TEST(JsonText, BothSpellings) {
  const struct {
    std::string in;
    const char* upper;
    const char* lower;
  } cases[] = {
      {"a\"b\\c", R"("a\"b\\c")", R"("a\"b\\c")"},
      {"\b\t\n\f\r", R"("\u0008\u0009\u000A\u000C\u000D")", R"("\b\t\n\f\r")"},
      {std::string("\x00\x1F", 2), R"("\u0000\u001F")", R"("\u0000\u001f")"},
      // DEL, the C1 controls (U+0085 a line break among them) and the line and
      // paragraph separators: each a line break or a control to some reader.
      {"\x7F", R"("\u007F")", R"("\u007f")"},
      {"a\xC2\x80" "b\xC2\x85" "c\xC2\x9F", R"("a\u0080b\u0085c\u009F")", R"("a\u0080b\u0085c\u009f")"},
      {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")", R"("\u2028\u2029")"},
      // Their neighbours stand as they are: U+00A0, U+2027, U+202A.
      {"\xC2\xA0\xE2\x80\xA7\xE2\x80\xAA", "\"\xC2\xA0\xE2\x80\xA7\xE2\x80\xAA\"", "\"\xC2\xA0\xE2\x80\xA7\xE2\x80\xAA\""},
      {"\xE4\xB8\xAD", "\"\xE4\xB8\xAD\"", "\"\xE4\xB8\xAD\""},
      // A sequence broken after two bytes: each byte, or the whole beginning, replaced.
      {"\xE2\x82" "A", "\"\xEF\xBF\xBD\xEF\xBF\xBD" "A\"", "\"\xEF\xBF\xBD" "A\""},
      // A surrogate is no beginning: three replacements either way.
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xF0\x9F\x98", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"", "\"\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) {
    std::string upper, lower;
    AppendJsonString(upper, c.in, JsonEscape::kHexUpper);
    AppendJsonString(lower, c.in, JsonEscape::kShortLower);
    EXPECT_EQ(upper, c.upper) << c.in;
    EXPECT_EQ(lower, c.lower) << c.in;
  }
}

TEST(JsonWriter, CommasSurviveAFlush) {
  std::string out, flushed;
  JsonWriter w(out);
  w.BeginObject().Field("a", 1).Key("b").BeginArray().Signed(-2).Hex(255);
  flushed += out;
  out.clear();
  w.Null().Bool(true).Number(std::optional<uint32_t>()).EndArray().Field("c", "d").EndObject();
  flushed += out;
  EXPECT_EQ(flushed, R"({"a":1,"b":[-2,"0xff",null,true,null],"c":"d"})");
}

}  // namespace
