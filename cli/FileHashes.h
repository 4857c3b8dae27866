// The digests of a whole file, all computed in one pass over its bytes: our
// MD5, and SHA-1 and SHA-256 from OpenSSL's libcrypto. Only a regular file is
// read; it is opened so that the open cannot block, and checked again after
// the open. A file that cannot be read to its end gives no digest at all,
// never the digest of the part that was read.
#pragma once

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

// Reads the file at `path` once and computes the chosen digests of its bytes.
HashOutcome HashFile(const std::string& path, const HashChoice& choice);
