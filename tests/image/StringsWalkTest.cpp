// The strings walk: the runs GNU strings -a finds (the golden offsets below
// are what `strings -a -t d -n N [-e l]` prints for the same bytes), fed
// whole and in pieces, placed in a built image, and cut at the output bound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PeBuilder.h"
#include "WalkImage.h"
#include "walk/StringsWalk.h"

namespace {

using E = StringEncoding;

struct Found {
  uint64_t offset;
  E encoding;
  std::string text;
  friend bool operator==(const Found&, const Found&) = default;
};

std::vector<Found> Rows(const StringsTable& t) {
  std::vector<Found> rows;
  for (const FoundString& s : t.rows) rows.push_back({s.offset, s.encoding, s.text});
  return rows;
}

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

struct Case {
  const char* name;
  std::string bytes;
  uint32_t min;
  std::vector<Found> expected;
};

const std::vector<Case>& Cases() {
  using namespace std::string_literals;
  static const std::vector<Case> cases = {
      // Tab counts, NUL and bytes above 0x7E end a run, three of four are too few.
      {"tab and high bytes", "\x01" "abcd\0ef\tgh\x80ijk"s, 4, {{1, E::kAscii, "abcd"}, {6, E::kAscii, "ef\tgh"}}},
      {"run to the end of the file", "\0wxyz"s, 4, {{1, E::kAscii, "wxyz"}}},
      {"one short at the end of the file", "\0xyz"s, 4, {}},
      {"UTF-16LE at an odd offset", "\x01H\0e\0l\0l\0o\0\0\0"s, 4, {{1, E::kUtf16le, "Hello"}}},
      // The first unit fails; reading resumes at its second byte.
      {"UTF-16LE after a failed unit", "x\x41\0\x42\0\x43\0\x44\0"s, 4, {{1, E::kUtf16le, "ABCD"}}},
      {"UTF-16LE and a last odd byte", "W\0X\0Y\0Z\0Q"s, 4, {{0, E::kUtf16le, "WXYZ"}}},
      {"UTF-16LE resumes after a counted run", "A\0B\0\x01\0C\0D\0E\0F\0"s, 2,
       {{0, E::kUtf16le, "AB"}, {6, E::kUtf16le, "CDEF"}}},
      {"min 1", "a\0b"s, 1, {{0, E::kAscii, "a"}, {0, E::kUtf16le, "a"}, {2, E::kAscii, "b"}}},
      {"min exactly the run", "\x7f" "abc\x7f"s, 3, {{1, E::kAscii, "abc"}}},
      {"min one more than the run", "\x7f" "abc\x7f"s, 4, {}},
  };
  return cases;
}

TEST(StringsWalk, FindsWhatGnuStringsFinds) {
  for (const Case& c : Cases()) {
    StringsOptions options;
    options.min = c.min;
    const std::vector<uint8_t> bytes = Bytes(c.bytes);
    EXPECT_EQ(Rows(WalkStrings(bytes, options)), c.expected) << c.name;
  }
}

TEST(StringsWalk, PiecesGiveTheSameRuns) {
  for (const Case& c : Cases()) {
    StringsOptions options;
    options.min = c.min;
    const std::vector<uint8_t> bytes = Bytes(c.bytes);
    for (size_t piece = 1; piece <= 5; ++piece) {
      StringsScanner scanner(options, OutputBound(bytes.size()));
      for (size_t at = 0; at < bytes.size(); at += piece)
        scanner.Take(at, std::span(bytes).subspan(at, std::min(piece, bytes.size() - at)));
      EXPECT_EQ(Rows(scanner.Finish()), c.expected) << c.name << ", pieces of " << piece;
    }
  }
}

TEST(StringsWalk, EncodingsApart) {
  const std::vector<uint8_t> bytes = Bytes(std::string("abcd\0W\0X\0Y\0Z\0", 14));
  StringsOptions ascii;
  ascii.utf16le = false;
  EXPECT_EQ(Rows(WalkStrings(bytes, ascii)), (std::vector<Found>{{0, E::kAscii, "abcd"}}));
  StringsOptions wide;
  wide.ascii = false;
  EXPECT_EQ(Rows(WalkStrings(bytes, wide)), (std::vector<Found>{{3, E::kUtf16le, "dWXYZ"}}));
}

TEST(StringsWalk, CutAtTheBound) {
  // Runs of four separated by NUL: each kept row costs 36 bytes of a bound of 100.
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 10; ++i) bytes.insert(bytes.end(), {'a', 'b', 'c', 'd', 0});
  StringsOptions options;
  options.utf16le = false;
  StringsScanner scanner(options, 100);
  scanner.Take(0, bytes);
  const StringsTable t = scanner.Finish();
  EXPECT_EQ(t.rows.size(), 3u);
  EXPECT_TRUE(t.cut);
  EXPECT_FALSE(WalkStrings(bytes, options).cut);
}

TEST(StringsWalk, PlacedInSectionsHeadersAndOverlay) {
  // .text/.rdata/.data raw data at 0x400/0x600/0x800 (0x200 each, RVAs
  // 0x1000/0x2000/0x3000); .rdata maps only 0x100 of its raw data; an
  // overlay of 0x100 bytes whose last string runs to the end of the file.
  PeSpec spec = ThreeSectionSpec();
  spec.sections[1].virtualSize = 0x100;
  spec.fileSize = 0xB00;
  spec.patch = [](std::vector<uint8_t>& b) {
    const auto put = [&](size_t at, std::string_view s) { std::copy(s.begin(), s.end(), b.begin() + long(at)); };
    put(0x300, "HEAD");            // headers, below SizeOfHeaders
    put(0x5FC, "TAIL");            // the last bytes of .text
    put(0x7F0, "UNMAPPED");        // .rdata past its VirtualSize
    put(0x801, std::string("W\0I\0D\0E\0", 8));  // .data, UTF-16LE at an odd offset
    put(0xAFB, "LAST!");           // the overlay, to the end of the file
  };
  WalkImage img(spec);
  StringsTable t = WalkStrings(img.bytes, StringsOptions{});
  PlaceStrings(img.parser, t);
  struct Want {
    uint64_t offset;
    bool mapped;
    uint32_t rva;
    std::string section;
    std::string text;
  };
  const std::vector<Want> want = {
      {0x300, true, 0x300, kPlaceHeaders, "HEAD"},   {0x5FC, true, 0x11FC, ".text", "TAIL"},
      {0x7F0, false, 0, ".rdata", "UNMAPPED"},       {0x801, true, 0x3001, ".data", "WIDE"},
      {0xAFB, false, 0, kPlaceOverlay, "LAST!"},
  };
  std::vector<const FoundString*> mine;
  for (const FoundString& s : t.rows)
    for (const Want& w : want)
      if (s.offset == w.offset && s.text == w.text) mine.push_back(&s);
  ASSERT_EQ(mine.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(mine[i]->mapped, want[i].mapped) << want[i].text;
    EXPECT_EQ(mine[i]->rva, want[i].rva) << want[i].text;
    EXPECT_EQ(mine[i]->section, want[i].section) << want[i].text;
  }
}

TEST(StringsWalk, NotAnImageHasNoPlaces) {
  const std::vector<uint8_t> bytes = Bytes("just some text");
  CPeParser parser;
  parser.Attach(PE_NOT_EXECUTABLE, nullptr, 0);
  StringsTable t = WalkStrings(bytes, StringsOptions{});
  PlaceStrings(parser, t);
  ASSERT_EQ(t.rows.size(), 1u);
  EXPECT_FALSE(t.rows[0].mapped);
  EXPECT_EQ(t.rows[0].section, "");
}

}  // namespace
