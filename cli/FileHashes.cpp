/*
 * Parses a comma-separated list of digest names into a HashChoice, and computes the chosen digests
 * of a loaded file in one pass. HashFile builds one list of byte sinks: the caller's, then MD5,
 * SHA-1, SHA-256, ssdeep and a streaming Authenticode sink. It feeds them either the bytes already
 * held in memory or one read of the descriptor, checked against the loaded file's identity. Then
 * it collects each result. A failed read or library call gives no digests at all, only a reason.
 */
#include "FileHashes.h"

#include <vector>

#include "DigestSinks.h"
#include "format/HexText.h"
#include "trust/AuthenticodeDigest.h"

// Takes one name at a time. For "md5,sha1", comma is 3 and "md5" is taken; then start is 4, find
// gives npos, and "sha1" is the last name.
std::optional<HashChoice> ParseHashList(std::string_view list) {
  HashChoice choice;
  if (list.empty()) return std::nullopt;
  size_t start = 0;
  // Also runs when start equals the size, so a trailing comma yields an empty last name, which
  // matches no digest and rejects the list ("md5," gives nothing).
  while (start <= list.size()) {
    const size_t comma = list.find(',', start);
    const std::string_view name = list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    bool* flag = name == "md5"       ? &choice.md5
                 : name == "sha1"    ? &choice.sha1
                 : name == "sha256"  ? &choice.sha256
                 : name == "imphash" ? &choice.imphash
                 : name == "ssdeep"  ? &choice.ssdeep
                 : name == "authentihash" ? &choice.authentihash
                                     : nullptr;
    // A repeated name finds its flag already set, so "md5,md5" is rejected like an unknown name.
    if (flag == nullptr || *flag) return std::nullopt;
    *flag = true;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return choice;
}

HashOutcome HashFile(const CMappedFile& file, const HashChoice& choice, std::span<ByteSink* const> more,
                     const CPeParser* image) {
  if (file.Descriptor() < 0) return {std::nullopt, "the file cannot be read"};
  Md5Sink md5;
  std::optional<EvpSink> sha1, sha256;
  // The caller's sinks come first and take exactly the bytes the digests take.
  std::vector<ByteSink*> sinks(more.begin(), more.end());
  if (choice.md5) sinks.push_back(&md5);
  if (choice.sha1) sinks.push_back(&sha1.emplace("SHA1"));
  if (choice.sha256) sinks.push_back(&sha256.emplace("SHA256"));
  std::optional<FuzzySink> ssdeep;
  if (choice.ssdeep) sinks.push_back(&ssdeep.emplace(static_cast<uint64_t>(file.FileSize())));
  // The Authenticode digest as the bytes pass when its ranges come in file
  // order (every file a linker wrote), otherwise from the parsed bytes.
  AuthenticodeRanges plan;
  std::optional<AuthenticodeSink> authenticode;
  // Without an image that holds a PE, an asked-for Authenticode digest is skipped and authentihash
  // stays empty.
  const bool authentihash = choice.authentihash && image != nullptr && image->HoldsPeImage();
  if (authentihash) {
    plan = PlanAuthenticodeDigest(*image);
    if (plan.why.empty() && plan.InFileOrder()) sinks.push_back(&authenticode.emplace(plan, EVP_sha256()));
  }
  if (file.Base() != nullptr && !file.IsMappedFromFile()) {
    // Read whole at the load: the digests are of exactly those bytes.
    PassOverBytes(std::span<const uint8_t>(file.Base(), static_cast<size_t>(file.FileSize())), sinks, file.Holes());
  } else {
    // Read on demand, or not at all (an empty file): one pass over the file,
    // which must still be the file that was loaded.
    PassOptions options;
    options.expected = file.Identity();
    options.holes = file.Holes();
    const PassOutcome outcome = PassOverFile(file.Descriptor(), sinks, options);
    if (!outcome.Whole()) return {std::nullopt, outcome.Why()};
  }

  FileDigests digests;
  if (choice.md5) digests.md5 = md5.Hex();
  // A digest not asked for becomes an empty string; an asked one whose Hex gives nothing fails the
  // whole call.
  const std::optional<std::string> s1 = sha1 ? sha1->Hex() : std::string();
  const std::optional<std::string> s256 = sha256 ? sha256->Hex() : std::string();
  if (!s1 || !s256) return {std::nullopt, "libcrypto failed"};
  digests.sha1 = *s1;
  digests.sha256 = *s256;
  if (ssdeep) {
    std::optional<std::string> fuzzy = ssdeep->Digest();
    if (!fuzzy) return {std::nullopt, "libfuzzy failed"};
    digests.ssdeep = std::move(*fuzzy);
  }
  // A plan with a reason gives no Authenticode digest. Otherwise the streamed sink's result is
  // used, or, when the ranges were not in file order, a digest computed from the parse.
  if (authentihash && plan.why.empty()) {
    const AuthenticodeDigest a = authenticode ? authenticode->Result() : ComputeAuthenticodeDigest(*image, EVP_sha256());
    if (a.computed) digests.authentihash = hex::Bytes(a.digest, hex::Case::kLower);
  }
  return {digests, {}};
}
