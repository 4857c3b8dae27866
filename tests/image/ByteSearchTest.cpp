// The go-to and find inputs of the hex view, and the search in slices.
#include <gtest/gtest.h>

#include <cstring>

#include "text/ByteSearch.h"

namespace {

using Dir = ByteSearch::Direction;

// Runs a search to its end in slices of `slice` places; the match or -1.
int64_t RunSearch(const std::vector<uint8_t>& bytes, std::vector<uint8_t> pattern, uint64_t from, Dir dir,
                  uint64_t slice) {
  ByteSearch search(bytes, std::move(pattern), from, dir);
  int steps = 0;
  while (search.Step(slice) == ByteSearch::State::kRunning) {
    if (++steps > 100000) return -2;
  }
  EXPECT_LE(search.Done(), search.Total());
  return search.GetState() == ByteSearch::State::kFound ? static_cast<int64_t>(search.Found()) : -1;
}

std::vector<uint8_t> Bytes(const char* text) { return {text, text + std::strlen(text)}; }

}  // namespace

TEST(ByteSearchInput, HexNumbers) {
  EXPECT_EQ(ParseHexNumber("1000"), 0x1000u);
  EXPECT_EQ(ParseHexNumber(" 0x1A2b "), 0x1A2Bu);
  EXPECT_EQ(ParseHexNumber("0X 12 34"), 0x1234u);
  EXPECT_EQ(ParseHexNumber("FFFFFFFFFFFFFFFF"), UINT64_MAX);
  for (const char* bad : {"", "  ", "0x", "12g", "1-2", "10000000000000000", "x10"})
    EXPECT_FALSE(ParseHexNumber(bad)) << bad;
}

TEST(ByteSearchInput, HexBytesAndText) {
  const std::vector<uint8_t> mz{0x4D, 0x5A, 0x90};
  EXPECT_EQ(ParseHexBytes("4D 5A 90"), mz);
  EXPECT_EQ(ParseHexBytes("4d5a90"), mz);
  EXPECT_EQ(ParseHexBytes(" 4D5A  90 "), mz);
  for (const char* bad : {"", "4D5", "4 D", "4G", "0x4D"}) EXPECT_FALSE(ParseHexBytes(bad)) << bad;

  EXPECT_EQ(Utf16LeBytes("Ab"), (std::vector<uint8_t>{'A', 0, 'b', 0}));
  EXPECT_EQ(Utf16LeBytes("文"), (std::vector<uint8_t>{0x87, 0x65}));
  EXPECT_EQ(Utf16LeBytes("\xF0\x9F\x98\x80"), (std::vector<uint8_t>{0x3D, 0xD8, 0x00, 0xDE}));  // a surrogate pair
  EXPECT_FALSE(Utf16LeBytes(""));
  EXPECT_FALSE(Utf16LeBytes("\xC3"));      // cut short
  EXPECT_FALSE(Utf16LeBytes("\xC0\x80"));  // overlong
}

TEST(ByteSearch, ForwardAndBackwardInEverySliceSize) {
  // "MZ" at 0 and 40, "abc" across 17..19 and at the very end.
  std::vector<uint8_t> b(64, 0);
  std::memcpy(&b[0], "MZ", 2);
  std::memcpy(&b[40], "MZ", 2);
  std::memcpy(&b[17], "abc", 3);
  std::memcpy(&b[61], "abc", 3);
  const struct {
    const char* pattern;
    uint64_t from;
    Dir dir;
    int64_t found;
  } cases[] = {
      {"MZ", 0, Dir::kForward, 0},    {"MZ", 1, Dir::kForward, 40},   {"MZ", 41, Dir::kForward, -1},
      {"MZ", 64, Dir::kBackward, 40}, {"MZ", 40, Dir::kBackward, 0},  {"MZ", 0, Dir::kBackward, -1},
      {"abc", 0, Dir::kForward, 17},  {"abc", 18, Dir::kForward, 61}, {"abc", 61, Dir::kForward, 61},
      {"abc", 62, Dir::kForward, -1}, {"abc", 64, Dir::kBackward, 61}, {"abc", 61, Dir::kBackward, 17},
      {"abc", 17, Dir::kBackward, -1}, {"abcd", 0, Dir::kForward, -1}, {"abc", 1000, Dir::kBackward, 61},
  };
  // Slices of 1 place, of sizes that cut the matches, and of the whole.
  for (uint64_t slice : {1, 2, 3, 7, 16, 18, 64, 1000})
    for (const auto& c : cases)
      EXPECT_EQ(RunSearch(b, Bytes(c.pattern), c.from, c.dir, slice), c.found)
          << c.pattern << " from " << c.from << (c.dir == Dir::kForward ? " forward" : " backward") << " in slices of "
          << slice;
}

TEST(ByteSearch, RangesOfZerosArePassedOverAndMatchesBesideThemFound) {
  // Matches touching each side of two ranges said to be zeros; a match said
  // to lie in a range is passed over (the ranges are trusted, unread).
  std::vector<uint8_t> bytes(4096, 0);
  const std::vector<uint8_t> pattern{0x00, 0x41, 0x42};
  auto put = [&](size_t at) { std::copy(pattern.begin(), pattern.end(), bytes.begin() + static_cast<long>(at)); };
  put(100);   // just before the first range
  put(1000);  // inside [900, 1100): passed over
  put(1100);  // its first byte, a zero, in the range; the rest after it
  put(4093);  // the very end
  const std::vector<std::pair<uint64_t, uint64_t>> zeros{{103, 500}, {900, 1101}, {2000, 4093}};
  for (uint64_t slice : {1u, 7u, 64u, 5000u}) {
    auto run = [&](uint64_t from, Dir dir) {
      ByteSearch search(bytes, pattern, from, dir);
      search.SkipZeros(zeros);
      while (search.Step(slice) == ByteSearch::State::kRunning) {
      }
      EXPECT_LE(search.Done(), search.Total());
      return search.GetState() == ByteSearch::State::kFound ? static_cast<int64_t>(search.Found()) : -1;
    };
    EXPECT_EQ(run(0, Dir::kForward), 100) << slice;
    EXPECT_EQ(run(101, Dir::kForward), 1100) << slice;
    EXPECT_EQ(run(1101, Dir::kForward), 4093) << slice;
    EXPECT_EQ(run(4096, Dir::kBackward), 4093) << slice;
    EXPECT_EQ(run(4093, Dir::kBackward), 1100) << slice;
    EXPECT_EQ(run(1100, Dir::kBackward), 100) << slice;
    EXPECT_EQ(run(100, Dir::kBackward), -1) << slice;
  }
  // A pattern of zeros alone is looked for everywhere.
  ByteSearch zerosOnly(bytes, {0, 0}, 950, Dir::kForward);
  zerosOnly.SkipZeros(zeros);
  while (zerosOnly.Step(16) == ByteSearch::State::kRunning) {
  }
  EXPECT_EQ(zerosOnly.Found(), 950u);
}

TEST(ByteSearch, NeverReadsPastTheBytes) {
  // The bytes are the head of a larger buffer that holds the rest of the
  // pattern: a search that read past them would find it.
  const std::vector<uint8_t> whole = Bytes("xxxxxxxxABCD");
  const std::span<const uint8_t> head(whole.data(), whole.size() - 2);
  for (Dir dir : {Dir::kForward, Dir::kBackward})
    for (uint64_t slice : {1, 3, 100}) {
      ByteSearch search(head, Bytes("ABCD"), dir == Dir::kForward ? 0 : head.size(), dir);
      while (search.Step(slice) == ByteSearch::State::kRunning) {
      }
      EXPECT_EQ(search.GetState(), ByteSearch::State::kNotFound);
    }
  // Nothing to search: an empty pattern, no bytes, a pattern longer than the bytes.
  EXPECT_EQ(ByteSearch(head, {}, 0, Dir::kForward).GetState(), ByteSearch::State::kNotFound);
  EXPECT_EQ(ByteSearch({}, Bytes("A"), 0, Dir::kBackward).GetState(), ByteSearch::State::kNotFound);
  EXPECT_EQ(ByteSearch(head, std::vector<uint8_t>(11, 'x'), 0, Dir::kForward).GetState(),
            ByteSearch::State::kNotFound);
}

TEST(ByteSearch, Utf16TextIsFoundAsItsBytes) {
  std::vector<uint8_t> b(32, 0xCC);
  const auto pattern = *Utf16LeBytes("PE文");
  std::copy(pattern.begin(), pattern.end(), b.begin() + 25);
  EXPECT_EQ(RunSearch(b, pattern, 0, Dir::kForward, 5), 25);
  EXPECT_EQ(RunSearch(b, pattern, 32, Dir::kBackward, 5), 25);
}
