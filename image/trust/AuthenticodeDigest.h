// The Authenticode digest of an image, as the published algorithm defines it:
// the headers up to SizeOfHeaders without the CheckSum field and the
// certificate table's directory entry, then each section's raw data in the
// order of PointerToRawData, then the data after the last of them up to the
// certificate table (or the end of the file). The certificate table itself
// is never hashed, so signing does not change the digest.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "FilePass.h"
#include "format/PeParser.h"

struct AuthenticodeDigest {
  bool computed = false;
  std::string why;  // when not computed: what stood in the way
  std::vector<uint8_t> digest;
  uint64_t hashedBytes = 0;
};

// What the digest hashes, decided from the headers: the file's byte ranges
// [from, to) in the order they are hashed, or why it cannot be computed.
// Bounded: at most four times the file's size is hashed (sections whose raw
// data overlap count each time).
struct AuthenticodeRanges {
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  std::string why;  // not empty: no digest

  // Each range begins at or after the end of the one before, so that the
  // ranges can be hashed as the file's bytes pass by (every file a linker
  // wrote; overlapping sections are hashed from memory instead).
  bool InFileOrder() const;
};
AuthenticodeRanges PlanAuthenticodeDigest(const CPeParser& parser);

// Hashes the planned ranges as the file's bytes pass (ranges in file order).
class AuthenticodeSink final : public ByteSink {
 public:
  AuthenticodeSink(const AuthenticodeRanges& plan, const EVP_MD* md);
  ~AuthenticodeSink() override;
  AuthenticodeSink(const AuthenticodeSink&) = delete;
  AuthenticodeSink& operator=(const AuthenticodeSink&) = delete;

  void Take(uint64_t at, std::span<const uint8_t> bytes) override;
  // After a whole pass.
  AuthenticodeDigest Result();

 private:
  const AuthenticodeRanges& m_plan;
  EVP_MD_CTX* m_ctx = nullptr;
  size_t m_range = 0;  // the first range not wholly hashed
  uint64_t m_hashed = 0;
  bool m_ok = false;
};

// The digests that a pass over the file computed, by algorithm
// (EVP_MD_get_type).
using AuthenticodeDigests = std::vector<std::pair<int, AuthenticodeDigest>>;

// Hashes through libcrypto with `md`, from the bytes in memory.
AuthenticodeDigest ComputeAuthenticodeDigest(const CPeParser& parser, const EVP_MD* md);
