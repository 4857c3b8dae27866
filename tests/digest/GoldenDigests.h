// Inputs with known MD5 digests: RFC 1321's test suite, and byte patterns
// whose lengths sit on the padding and read-block boundaries (digests
// computed once with md5sum).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// n bytes of the pattern 0, 1, ..., 250, 0, 1, ... (251 is prime, so the
// pattern never lines up with a block).
inline std::string Pattern(size_t n) {
  std::string bytes(n, '\0');
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

struct GoldenDigest {
  std::string name;
  std::string input;
  std::string hex;  // lower case, as md5sum prints it
};

inline void PrintTo(const GoldenDigest& golden, std::ostream* os) { *os << golden.name; }

inline std::vector<GoldenDigest> GoldenDigests() {
  return {
      // RFC 1321, appendix A.5.
      {"rfc_empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
      {"rfc_a", "a", "0cc175b9c0f1b6a831c399e269772661"},
      {"rfc_abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"rfc_message_digest", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"rfc_alphabet", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"rfc_alphanumeric", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"rfc_digits",
       "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      // The padding fits in the last block up to 55 bytes and spills into one
      // more from 56 to 63; a whole last block is followed by padding alone.
      {"pattern_55", Pattern(55), "6912ee65fff2d9f9ce2508cddf8bcda0"},
      {"pattern_56", Pattern(56), "51fdd1acda72405dfdfa03fcb85896d7"},
      {"pattern_63", Pattern(63), "48a6295221902e8e0938f773a7185e72"},
      {"pattern_64", Pattern(64), "b2d3f56bc197fd985d5965079b5e7148"},
      {"pattern_4095", Pattern(4095), "93e25733058beb5eb38c4f6db613da70"},
      {"pattern_4096", Pattern(4096), "a0c16616c91907bd14e999986cf822d5"},
      {"pattern_4097", Pattern(4097), "e4df5b23488e51a7998f218196a6ef6d"},
      // Around the file reader's 64 KiB block.
      {"pattern_65535", Pattern(65535), "89378be93d51bbd3a9aa65e920103692"},
      {"pattern_65536", Pattern(65536), "9cc60713923528a1dd94e1c1ab0ebc9e"},
      {"pattern_65537", Pattern(65537), "4c2641c7fe5c93d3aed7c406629ff0ab"},
  };
}
