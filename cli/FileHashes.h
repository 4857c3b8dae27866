// The digests of a whole file, all computed in one pass over its bytes: our
// MD5, SHA-1 and SHA-256 from OpenSSL's libcrypto, ssdeep's fuzzy hash from
// libfuzzy and the image's SHA-256 Authenticode digest, beside the image's own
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
#include "format/PeParser.h"

// Which digests a run asks for.
struct HashChoice {
  bool md5 = false;
  bool sha1 = false;
  bool sha256 = false;
  bool imphash = false;  // computed from the imports, not from the bytes
  bool ssdeep = false;
  bool authentihash = false;  // of a PE image only, signed or not

  bool AnyOfBytes() const { return md5 || sha1 || sha256 || ssdeep || authentihash; }
};

// "md5,sha1,sha256,imphash,ssdeep,authentihash" (any of them, any order, each once); nothing when
// the list names an unknown digest, repeats one or is empty.
std::optional<HashChoice> ParseHashList(std::string_view list);

// Lower-case hex digests; empty strings for digests that were not asked for.
struct FileDigests {
  std::string md5;
  std::string sha1;
  std::string sha256;
  std::string ssdeep;
  // The SHA-256 Authenticode digest: nothing for a file that is not a PE
  // image or whose headers do not let it be computed.
  std::optional<std::string> authentihash;
};

// Either the digests, or the reason why the file could not be read.
struct HashOutcome {
  std::optional<FileDigests> digests;
  std::string error;  // set when digests is empty
};

// Reads the file that `file` loaded once, from its first byte to its end
// (without moving the descriptor's position; its holes are not read), and
// computes the chosen digests while `more` sinks take the same bytes. The
// Authenticode digest is planned from `image`, the parse of that file. A file
// that is no longer what was loaded (another size, written to, replaced)
// changed while it was read: no digest, and the sinks' results are not the
// file's either.
HashOutcome HashFile(const CMappedFile& file, const HashChoice& choice, std::span<ByteSink* const> more = {},
                     const CPeParser* image = nullptr);
