// The digests of a whole file, all computed in one pass over its bytes: our
// MD5, and SHA-1 and SHA-256 from OpenSSL's libcrypto. The file is the one the
// loader opened and parsed, read through its descriptor, never by opening the
// path again. Only a regular file is read. A file that cannot be read to its
// end gives no digest at all, never the digest of the part that was read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Which digests a run asks for.
struct HashChoice {
  bool md5 = false;
  bool sha1 = false;
  bool sha256 = false;
  bool imphash = false;  // computed from the imports, not from the bytes

  bool AnyOfBytes() const { return md5 || sha1 || sha256; }
};

// "md5,sha1,sha256,imphash" (any of them, any order, each once); nothing when
// the list names an unknown digest, repeats one or is empty.
std::optional<HashChoice> ParseHashList(std::string_view list);

// Lower-case hex digests; empty strings for digests that were not asked for.
struct FileDigests {
  std::string md5;
  std::string sha1;
  std::string sha256;
};

// Either the digests, or the reason why the file could not be read.
struct HashOutcome {
  std::optional<FileDigests> digests;
  std::string error;  // set when digests is empty
};

// Reads the file open as `fd` once, from its first byte to its end (without
// moving the descriptor's position), and computes the chosen digests. A file
// that is no longer `size` bytes long (the size that was loaded) changed
// while it was read: no digest.
HashOutcome HashFile(int fd, uint64_t size, const HashChoice& choice);
