// The digests of a whole file, all computed in one pass over its bytes: our
// MD5, and SHA-1 and SHA-256 from OpenSSL's libcrypto, beside the image's own
// measures (checksum, entropy, Authenticode) in the same pass. The file is the
// one the loader opened and parsed, read through its descriptor, never by
// opening the path again. Only a regular file is read. A file that cannot be
// read to its end, or is no longer the file that was parsed, gives no digest
// at all, never the digest of the part that was read or of another version.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "format/MappedFile.h"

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

// Reads the file that `file` loaded once, from its first byte to its end
// (without moving the descriptor's position; its holes are not read), and
// computes the chosen digests while `more` sinks take the same bytes. A file
// that is no longer what was loaded (another size, written to, replaced)
// changed while it was read: no digest, and the sinks' results are not the
// file's either.
HashOutcome HashFile(const CMappedFile& file, const HashChoice& choice, std::span<ByteSink* const> more = {});
