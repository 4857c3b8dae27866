// MD5 as RFC 1321 describes it, with the 64 steps written out so that the
// four state words stay in registers across a block.
#include "Md5.h"

#include "DigestSinks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <bit>
#include <cstring>
#include <vector>

namespace {

// Bytes read from a file per block; a multiple of 64, so that every read but
// the last is hashed straight from the buffer.
constexpr size_t kReadBlock = 64 * 1024;

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

inline void Store32(uint8_t* p, uint32_t v) {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  std::memcpy(p, &v, sizeof v);
}

// Each step's chain of dependent operations runs through b; a + x + t does
// not depend on it and should be summed beside that chain. Clang reorders the
// additions so that they follow f(b, c, d) one by one, which costs about a
// fifth of the speed; an empty asm makes the partial sum opaque to it.
inline uint32_t Early(uint32_t v) {
#if defined(__clang__)
  asm("" : "+r"(v));
#endif
  return v;
}

// One step of each round: a = b + ((a + f(b, c, d) + x + t) <<< s).
inline void FF(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t t) {
  a = b + std::rotl(Early(a + x + t) + (d ^ (b & (c ^ d))), s);  // (b & c) | (~b & d)
}
inline void GG(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t t) {
  // (b & d) | (c & ~d): the two terms share no bit, so they may be added, which
  // lets the term that does not depend on b start early.
  a = b + std::rotl(Early(Early(a + x + t) + (c & ~d)) + (b & d), s);
}
inline void HH(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t t) {
  a = b + std::rotl(Early(a + x + t) + (b ^ c ^ d), s);
}
inline void II(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t t) {
  a = b + std::rotl(Early(a + x + t) + (c ^ (b | ~d)), s);
}

// Hashes `blocks` whole 64-byte blocks at p into state.
void HashBlocks(Md5State& state, const uint8_t* p, size_t blocks) {
  uint32_t a = state.a;
  uint32_t b = state.b;
  uint32_t c = state.c;
  uint32_t d = state.d;
  for (; blocks != 0; --blocks, p += 64) {
    const uint32_t x0 = Load32(p + 0);
    const uint32_t x1 = Load32(p + 4);
    const uint32_t x2 = Load32(p + 8);
    const uint32_t x3 = Load32(p + 12);
    const uint32_t x4 = Load32(p + 16);
    const uint32_t x5 = Load32(p + 20);
    const uint32_t x6 = Load32(p + 24);
    const uint32_t x7 = Load32(p + 28);
    const uint32_t x8 = Load32(p + 32);
    const uint32_t x9 = Load32(p + 36);
    const uint32_t x10 = Load32(p + 40);
    const uint32_t x11 = Load32(p + 44);
    const uint32_t x12 = Load32(p + 48);
    const uint32_t x13 = Load32(p + 52);
    const uint32_t x14 = Load32(p + 56);
    const uint32_t x15 = Load32(p + 60);
    const uint32_t a0 = a;
    const uint32_t b0 = b;
    const uint32_t c0 = c;
    const uint32_t d0 = d;

    // Round 1
    FF(a, b, c, d, x0, 7, 0xd76aa478);
    FF(d, a, b, c, x1, 12, 0xe8c7b756);
    FF(c, d, a, b, x2, 17, 0x242070db);
    FF(b, c, d, a, x3, 22, 0xc1bdceee);
    FF(a, b, c, d, x4, 7, 0xf57c0faf);
    FF(d, a, b, c, x5, 12, 0x4787c62a);
    FF(c, d, a, b, x6, 17, 0xa8304613);
    FF(b, c, d, a, x7, 22, 0xfd469501);
    FF(a, b, c, d, x8, 7, 0x698098d8);
    FF(d, a, b, c, x9, 12, 0x8b44f7af);
    FF(c, d, a, b, x10, 17, 0xffff5bb1);
    FF(b, c, d, a, x11, 22, 0x895cd7be);
    FF(a, b, c, d, x12, 7, 0x6b901122);
    FF(d, a, b, c, x13, 12, 0xfd987193);
    FF(c, d, a, b, x14, 17, 0xa679438e);
    FF(b, c, d, a, x15, 22, 0x49b40821);
    // Round 2
    GG(a, b, c, d, x1, 5, 0xf61e2562);
    GG(d, a, b, c, x6, 9, 0xc040b340);
    GG(c, d, a, b, x11, 14, 0x265e5a51);
    GG(b, c, d, a, x0, 20, 0xe9b6c7aa);
    GG(a, b, c, d, x5, 5, 0xd62f105d);
    GG(d, a, b, c, x10, 9, 0x02441453);
    GG(c, d, a, b, x15, 14, 0xd8a1e681);
    GG(b, c, d, a, x4, 20, 0xe7d3fbc8);
    GG(a, b, c, d, x9, 5, 0x21e1cde6);
    GG(d, a, b, c, x14, 9, 0xc33707d6);
    GG(c, d, a, b, x3, 14, 0xf4d50d87);
    GG(b, c, d, a, x8, 20, 0x455a14ed);
    GG(a, b, c, d, x13, 5, 0xa9e3e905);
    GG(d, a, b, c, x2, 9, 0xfcefa3f8);
    GG(c, d, a, b, x7, 14, 0x676f02d9);
    GG(b, c, d, a, x12, 20, 0x8d2a4c8a);
    // Round 3
    HH(a, b, c, d, x5, 4, 0xfffa3942);
    HH(d, a, b, c, x8, 11, 0x8771f681);
    HH(c, d, a, b, x11, 16, 0x6d9d6122);
    HH(b, c, d, a, x14, 23, 0xfde5380c);
    HH(a, b, c, d, x1, 4, 0xa4beea44);
    HH(d, a, b, c, x4, 11, 0x4bdecfa9);
    HH(c, d, a, b, x7, 16, 0xf6bb4b60);
    HH(b, c, d, a, x10, 23, 0xbebfbc70);
    HH(a, b, c, d, x13, 4, 0x289b7ec6);
    HH(d, a, b, c, x0, 11, 0xeaa127fa);
    HH(c, d, a, b, x3, 16, 0xd4ef3085);
    HH(b, c, d, a, x6, 23, 0x04881d05);
    HH(a, b, c, d, x9, 4, 0xd9d4d039);
    HH(d, a, b, c, x12, 11, 0xe6db99e5);
    HH(c, d, a, b, x15, 16, 0x1fa27cf8);
    HH(b, c, d, a, x2, 23, 0xc4ac5665);
    // Round 4
    II(a, b, c, d, x0, 6, 0xf4292244);
    II(d, a, b, c, x7, 10, 0x432aff97);
    II(c, d, a, b, x14, 15, 0xab9423a7);
    II(b, c, d, a, x5, 21, 0xfc93a039);
    II(a, b, c, d, x12, 6, 0x655b59c3);
    II(d, a, b, c, x3, 10, 0x8f0ccc92);
    II(c, d, a, b, x10, 15, 0xffeff47d);
    II(b, c, d, a, x1, 21, 0x85845dd1);
    II(a, b, c, d, x8, 6, 0x6fa87e4f);
    II(d, a, b, c, x15, 10, 0xfe2ce6e0);
    II(c, d, a, b, x6, 15, 0xa3014314);
    II(b, c, d, a, x13, 21, 0x4e0811a1);
    II(a, b, c, d, x4, 6, 0xf7537e82);
    II(d, a, b, c, x11, 10, 0xbd3af235);
    II(c, d, a, b, x2, 15, 0x2ad7d2bb);
    II(b, c, d, a, x9, 21, 0xeb86d391);

    a += a0;
    b += b0;
    c += c0;
    d += d0;
  }
  state = {a, b, c, d};
}

// Only a regular file is digested: a FIFO or a device could block the open or
// never end. The open cannot block (O_NONBLOCK), and what was opened is
// checked again, since the path may have changed since the first look.
// The digest text of the regular file open as fd, read from its start to its
// end with pread (the descriptor's position is left alone, so a descriptor
// shared with others can be digested).
std::optional<std::string> DigestOf(int fd, const std::atomic<bool>* stop) {
  Md5Sink md5;
  ByteSink* sinks[] = {&md5};
  PassOptions options;
  options.stop = stop;
  const PassOutcome outcome = PassOverFile(fd, sinks, options);
  if (outcome.end == PassOutcome::kStopped) return std::nullopt;
  if (!outcome.Whole()) return std::string();  // no digest at all, never that of part of a file
  return md5.Hex() + "\n";
}

std::optional<std::string> DigestText(const std::string& path, const std::atomic<bool>* stop) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::string();
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::string();
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  return DigestOf(fd, stop);
}

}  // namespace

Md5Digest Md5Bytes(const Md5State& state) {
  Md5Digest digest;
  Store32(digest.data(), state.a);
  Store32(digest.data() + 4, state.b);
  Store32(digest.data() + 8, state.c);
  Store32(digest.data() + 12, state.d);
  return digest;
}

std::string Md5Hex(const Md5Digest& digest) { return LowerHex(digest); }

std::string UpperHexDigits(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string LowerHex(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * bytes.size());
  for (const uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

Md5Context Md5Context::Resume(const Md5State& state, uint64_t byteCount) {
  Md5Context context;
  context.m_state = state;
  context.m_count = byteCount - byteCount % 64;
  return context;
}

void Md5Context::Update(std::span<const uint8_t> bytes) {
  const uint8_t* p = bytes.data();
  size_t n = bytes.size();
  if (n == 0) return;
  const size_t used = static_cast<size_t>(m_count % 64);
  m_count += n;
  if (used != 0) {
    const size_t take = std::min(64 - used, n);
    std::memcpy(m_tail.data() + used, p, take);
    p += take;
    n -= take;
    if (used + take < 64) return;
    HashBlocks(m_state, m_tail.data(), 1);
  }
  const size_t whole = n / 64;
  if (whole != 0) {
    HashBlocks(m_state, p, whole);
    p += whole * 64;
    n -= whole * 64;
  }
  if (n != 0) std::memcpy(m_tail.data(), p, n);
}

Md5State Md5Context::FinalState() {
  // 0x80, zeros up to 56 mod 64, then the message length in bits (mod 2^64),
  // least significant byte first.
  const uint64_t bits = m_count * 8;
  const size_t used = static_cast<size_t>(m_count % 64);
  const size_t padLength = used < 56 ? 56 - used : 120 - used;
  std::array<uint8_t, 64 + 8> pad{};
  pad[0] = 0x80;
  Store32(pad.data() + padLength, static_cast<uint32_t>(bits));
  Store32(pad.data() + padLength + 4, static_cast<uint32_t>(bits >> 32));
  Update(pad.data(), padLength + 8);
  return m_state;
}

Md5Digest Md5Of(std::span<const uint8_t> bytes) {
  Md5Context context;
  context.Update(bytes);
  return context.Final();
}

// Digests the stream to its end; nothing when a read fails: the digest of
// part of a file is no digest.
std::optional<Md5State> Md5File(std::FILE* stream) {
  std::vector<uint8_t> buffer(kReadBlock);
  Md5Context context;
  for (;;) {
    const size_t n = std::fread(buffer.data(), 1, buffer.size(), stream);
    context.Update(buffer.data(), n);
    if (n != buffer.size()) break;
  }
  if (std::ferror(stream)) return std::nullopt;
  return context.FinalState();
}

std::string Md5Text(const std::string& path) { return *DigestText(path, nullptr); }

std::optional<std::string> Md5Text(const std::string& path, const std::atomic<bool>& stop) {
  return DigestText(path, &stop);
}

std::string Md5TextOf(int fd) { return *DigestOf(fd, nullptr); }

std::optional<std::string> Md5TextOf(int fd, const std::atomic<bool>& stop) { return DigestOf(fd, &stop); }
