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
#include <vector>

#include "format/PeParser.h"

struct AuthenticodeDigest {
  bool computed = false;
  std::string why;  // when not computed: what stood in the way
  std::vector<uint8_t> digest;
  uint64_t hashedBytes = 0;
};

// Hashes through libcrypto with `md`; bounded: at most four times the file's
// size is hashed (sections whose raw data overlap count each time).
AuthenticodeDigest ComputeAuthenticodeDigest(const CPeParser& parser, const EVP_MD* md);
