// MD5 (RFC 1321): an incremental context over byte spans, and the digest of a
// whole file as the viewer shows it (32 hex digits and a line feed).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

// The four state words A, B, C, D. Default-constructed: RFC 1321's initial values.
struct Md5State {
  uint32_t a = 0x67452301;
  uint32_t b = 0xefcdab89;
  uint32_t c = 0x98badcfe;
  uint32_t d = 0x10325476;

  friend bool operator==(const Md5State&, const Md5State&) = default;
};

// A digest as its 16 bytes: A, B, C, D, each least significant byte first.
using Md5Digest = std::array<uint8_t, 16>;

Md5Digest Md5Bytes(const Md5State& state);
// 32 lower-case hex digits of the digest's bytes, nothing more.
std::string Md5Hex(const Md5Digest& digest);
// Any digest's bytes as lower-case hexadecimal.
std::string LowerHex(std::span<const uint8_t> bytes);
// A digest text as the header page shows it: its hex digits in upper case,
// anything else (a line feed) as it stands.
std::string UpperHexDigits(std::string text);

// Incremental MD5. Whole 64-byte blocks are hashed straight from the caller's
// memory; only a partial block at either end of an Update is copied. The byte
// count is 64 bits, so any length gets the standard digest.
class Md5Context {
 public:
  Md5Context() = default;

  // A context that continues from `state` after `byteCount` bytes have been
  // hashed; byteCount must be a multiple of 64. Lets a digest be resumed, and
  // lets the length encoding be checked without hashing gigabytes.
  static Md5Context Resume(const Md5State& state, uint64_t byteCount);

  void Update(std::span<const uint8_t> bytes);
  void Update(const void* data, size_t size) {
    Update(std::span<const uint8_t>(static_cast<const uint8_t*>(data), size));
  }

  // Appends the padding and the bit count and returns the final words. The
  // context is then spent: call Final/FinalState once.
  Md5State FinalState();
  Md5Digest Final() { return Md5Bytes(FinalState()); }

  // The words after the whole blocks hashed so far (bytes of a partial block
  // still waiting in the context are not in them).
  const Md5State& BlockState() const { return m_state; }
  uint64_t ByteCount() const { return m_count; }

 private:
  Md5State m_state;
  uint64_t m_count = 0;           // bytes passed to Update, modulo 2^64
  std::array<uint8_t, 64> m_tail; // the partial block, m_count % 64 bytes of it
};

// Digest of a whole byte span in one call.
Md5Digest Md5Of(std::span<const uint8_t> bytes);

// Digests `stream` from its current position to its end and returns the final
// words; nothing when a read fails (the digest of part of a stream is none).
std::optional<Md5State> Md5File(std::FILE* stream);

// The digest text of the file at `path`, opened exactly as given: 32
// lower-case hex digits and "\n", or "" when it is not a regular file (a
// directory, a FIFO, a device, a socket), cannot be opened, or a read fails.
std::string Md5Text(const std::string& path);

// The same, stoppable: `stop` is checked before every block read, and a set
// flag gives nothing at all.
std::optional<std::string> Md5Text(const std::string& path, const std::atomic<bool>& stop);

// The digest text of the regular file open as `fd`, from its first byte to
// its end, read without moving the descriptor's position: what was parsed is
// what is digested, even when the path has since been given to another file.
std::string Md5TextOf(int fd);
std::optional<std::string> Md5TextOf(int fd, const std::atomic<bool>& stop);
