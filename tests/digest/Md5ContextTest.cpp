// The MD5 context and Md5File against known digests, whatever the pieces the
// input arrives in and wherever it lies in memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "GoldenDigests.h"
#include "Md5.h"

namespace {

std::string HexOf(const Md5State& state) { return Md5Hex(Md5Bytes(state)); }

class Md5Golden : public testing::TestWithParam<GoldenDigest> {};

TEST_P(Md5Golden, OnePiece) {
  const GoldenDigest& golden = GetParam();
  EXPECT_EQ(Md5Hex(Md5Of({reinterpret_cast<const uint8_t*>(golden.input.data()), golden.input.size()})),
            golden.hex);
}

TEST_P(Md5Golden, SplitPieces) {
  const GoldenDigest& golden = GetParam();
  for (const size_t piece : {1, 3, 55, 63, 64, 65, 1000}) {
    Md5Context context;
    for (size_t at = 0; at < golden.input.size(); at += piece) {
      const std::string_view part = std::string_view(golden.input).substr(at, piece);
      context.Update(part.data(), part.size());
    }
    EXPECT_EQ(Md5Hex(context.Final()), golden.hex) << "pieces of " << piece;
  }
}

TEST_P(Md5Golden, UnalignedOffsets) {
  const GoldenDigest& golden = GetParam();
  for (size_t offset = 1; offset < 8; ++offset) {
    std::vector<uint8_t> memory(offset + golden.input.size());
    std::memcpy(memory.data() + offset, golden.input.data(), golden.input.size());
    Md5Context context;
    context.Update(memory.data() + offset, golden.input.size());
    EXPECT_EQ(Md5Hex(context.Final()), golden.hex) << "offset " << offset;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Md5Golden, testing::ValuesIn(GoldenDigests()),
                         [](const testing::TestParamInfo<GoldenDigest>& golden) { return golden.param.name; });

// The length in the padding is the byte count times 8, modulo 2^64, as two
// little-endian words. Resuming after `count` bytes and finishing with "abc"
// must equal hashing the block padded by hand from the same state.
TEST(Md5Context, EncodesTheByteCountIn64Bits) {
  const Md5State start{0x01234567, 0x89abcdef, 0xfedcba98, 0x76543210};
  const uint64_t counts[] = {
      0,
      (uint64_t{1} << 32) - 64,      // just below 4 GiB
      uint64_t{1} << 32,             // 4 GiB: a 32-bit count would read 0 here
      (uint64_t{1} << 32) + 4096,    // 4 GiB + 4 KiB
      (uint64_t{1} << 61) + 64,      // the bit count wraps modulo 2^64
  };
  for (const uint64_t count : counts) {
    Md5Context resumed = Md5Context::Resume(start, count);
    resumed.Update("abc", 3);
    EXPECT_EQ(resumed.ByteCount(), count + 3);

    std::vector<uint8_t> block = {'a', 'b', 'c', 0x80};
    block.resize(56, 0);
    const uint64_t bits = (count + 3) * 8;
    for (int i = 0; i < 8; ++i) block.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    Md5Context byHand = Md5Context::Resume(start, 0);
    byHand.Update(block);

    EXPECT_EQ(HexOf(resumed.FinalState()), HexOf(byHand.BlockState())) << "count " << count;
  }
}

// Md5File returns the words A..D: the digest's bytes read as little-endian words.
TEST(Md5File, ReturnsTheFourStateWords) {
  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  std::fputs("abc", stream);
  std::rewind(stream);
  const std::optional<Md5State> state = Md5File(stream);
  std::fclose(stream);
  EXPECT_EQ(state, (Md5State{0x98500190, 0xb04fd23c, 0x7d3f96d6, 0x727fe128}));
}

// A stream that gives `size` bytes of Pattern and then fails to read.
struct FailingSource {
  std::string bytes;
  size_t at = 0;
};

ssize_t ReadThenFail(void* cookie, char* out, size_t size) {
  auto* source = static_cast<FailingSource*>(cookie);
  if (source->at == source->bytes.size()) return -1;
  const size_t n = std::min(size, source->bytes.size() - source->at);
  std::memcpy(out, source->bytes.data() + source->at, n);
  source->at += n;
  return static_cast<ssize_t>(n);
}

// A stream that fails part way has no digest: not that of the bytes read.
TEST(Md5File, ReadErrorGivesNoDigest) {
  FailingSource source{Pattern(4097)};
  std::FILE* stream = fopencookie(&source, "rb", {ReadThenFail, nullptr, nullptr, nullptr});
  ASSERT_NE(stream, nullptr);
  const std::optional<Md5State> state = Md5File(stream);
  EXPECT_TRUE(std::ferror(stream));
  std::fclose(stream);
  EXPECT_EQ(state, std::nullopt);
}

}  // namespace
