// Computing the Authenticode digest.
#include "trust/AuthenticodeDigest.h"

#include <algorithm>
#include <memory>

namespace {

constexpr uint64_t kCheckSumAt = 64;       // in the optional header (PE32 and PE64)
constexpr uint64_t kSizeOfHeadersAt = 60;  // in the optional header

struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

AuthenticodeDigest Failed(std::string why) {
  AuthenticodeDigest result;
  result.why = std::move(why);
  return result;
}

}  // namespace

// A range may start exactly where the previous one ended; an empty list counts as in order.
bool AuthenticodeRanges::InFileOrder() const {
  uint64_t end = 0;
  for (const auto& [from, to] : ranges) {
    if (from < end) return false;
    end = to;
  }
  return true;
}

// The plan hashes the headers except the checksum and the certificate directory entry, then each
// section's raw data in file order, then the bytes after the sections up to the certificate table.
// Any failure clears the ranges and records a reason in why.
AuthenticodeRanges PlanAuthenticodeDigest(const CPeParser& parser) {
  AuthenticodeRanges plan;
  auto fail = [&plan](const char* why) {
    plan.ranges.clear();
    plan.why = why;
    return plan;
  };
  if (!parser.HoldsPeImage()) return fail("not a PE image");
  const ImageBytes& bytes = parser.Bytes();
  const uint64_t fileSize = bytes.size();
  const std::optional<uint64_t> opt = parser.OptionalHeaderOffset();
  const std::optional<uint64_t> dir = parser.DataDirectoryOffset();
  if (!opt || !dir) return fail("no optional header");
  const std::optional<uint32_t> sizeOfHeaders = bytes.Value<uint32_t>(*opt + kSizeOfHeadersAt);
  if (!sizeOfHeaders) return fail("the optional header is cut");
  const uint64_t checksumAt = *opt + kCheckSumAt;
  const uint64_t certEntryAt = *dir + sizeof(IMAGE_DATA_DIRECTORY) * static_cast<int>(DirectoryIndex::kCertificate);
  // This check puts the checksum before the certificate entry, keeps the entry inside
  // SizeOfHeaders, and keeps SizeOfHeaders within the file, so the three header ranges are in
  // order and inside the file.
  if (!(checksumAt + 4 <= certEntryAt && certEntryAt + 8 <= *sizeOfHeaders && *sizeOfHeaders <= fileSize))
    return fail("the headers do not hold the checksum and the certificate table entry within SizeOfHeaders");

  // Limits the total number of hashed bytes to four times the file plus 4096, so sections that
  // overlap many times cannot make the digest hash far more than the file. Example: a 1000-byte
  // file allows 8096 bytes.
  uint64_t budget = fileSize * 4 + 4096;
  // False when the range does not fit the budget.
  auto hash = [&](uint64_t from, uint64_t to) {
    if (to <= from) return true;
    if (to - from > budget) return false;
    budget -= to - from;
    plan.ranges.emplace_back(from, to);
    return true;
  };
  // These three ranges lie below SizeOfHeaders, which is at most the file size, so they always fit
  // the budget; empty ranges are skipped.
  hash(0, checksumAt);
  hash(checksumAt + 4, certEntryAt);
  hash(certEntryAt + 8, *sizeOfHeaders);

  std::vector<const IMAGE_SECTION_HEADER*> sections;
  // Sections without raw data add nothing. The stable sort keeps header order for sections that
  // share a PointerToRawData.
  for (int i = 0; i < parser.GetSectionCount(); ++i)
    if (parser.GetSectionHeader(i)->SizeOfRawData != 0) sections.push_back(parser.GetSectionHeader(i));
  std::stable_sort(sections.begin(), sections.end(), [](const IMAGE_SECTION_HEADER* a, const IMAGE_SECTION_HEADER* b) {
    return a->PointerToRawData < b->PointerToRawData;
  });
  uint64_t end = *sizeOfHeaders;
  for (const IMAGE_SECTION_HEADER* s : sections) {
    const uint64_t from = s->PointerToRawData;
    const uint64_t to = from + s->SizeOfRawData;
    if (to > fileSize) return fail("a section's raw data runs past the end of the file");
    if (!hash(from, to)) return fail("the sections' raw data overlap beyond the budget");
    // end tracks the furthest end of raw data, so overlapping sections still leave end after all
    // of them.
    end = std::max(end, to);
  }

  // The data after the sections, up to the certificate table.
  uint64_t stop = fileSize;
  const std::optional<IMAGE_DATA_DIRECTORY> cert = parser.DirectoryEntry(DirectoryIndex::kCertificate);
  // The table counts only when both its offset and its size are nonzero; here its VirtualAddress
  // is used as a file offset, and it must lie between the end of the section data and the end of
  // the file.
  if (cert && cert->VirtualAddress != 0 && cert->Size != 0) {
    if (cert->VirtualAddress < end || cert->VirtualAddress > fileSize)
      return fail("the certificate table is not after the sections in the file");
    stop = cert->VirtualAddress;
  }
  if (!hash(end, stop)) return fail("the digest failed");
  return plan;
}

AuthenticodeSink::AuthenticodeSink(const AuthenticodeRanges& plan, const EVP_MD* md) : m_plan(plan) {
  m_ctx = EVP_MD_CTX_new();
  // If any setup step fails, m_ok is false, Take hashes nothing and Result reports failure.
  m_ok = m_ctx != nullptr && md != nullptr && plan.why.empty() && EVP_DigestInit_ex(m_ctx, md, nullptr) == 1;
}

AuthenticodeSink::~AuthenticodeSink() { EVP_MD_CTX_free(m_ctx); }

// Chunks must arrive in file order and cover every planned byte. Example: for the range [0,64), a
// chunk of 40 bytes at 0 hashes 0 to 40 and returns; the next chunk at 40 hashes 40 to 64 and
// moves on to the next range.
void AuthenticodeSink::Take(uint64_t at, std::span<const uint8_t> bytes) {
  const uint64_t end = at + bytes.size();
  const auto& ranges = m_plan.ranges;
  for (; m_ok && m_range < ranges.size(); ++m_range) {
    const auto [from, to] = ranges[m_range];
    if (from >= end) return;
    const uint64_t a = std::max(from, at);
    const uint64_t b = std::min(to, end);
    if (a < b) {
      if (EVP_DigestUpdate(m_ctx, bytes.data() + (a - at), static_cast<size_t>(b - a)) != 1) m_ok = false;
      m_hashed += b - a;
    }
    if (to > end) return;  // the rest of this range comes with later bytes
  }
}

AuthenticodeDigest AuthenticodeSink::Result() {
  if (!m_plan.why.empty()) return Failed(m_plan.why);
  // Every planned range must have been passed through; otherwise the digest would be incomplete.
  if (!m_ok || m_range != m_plan.ranges.size()) return Failed("the digest failed");
  AuthenticodeDigest result;
  unsigned int n = 0;
  result.digest.resize(EVP_MAX_MD_SIZE);
  if (EVP_DigestFinal_ex(m_ctx, result.digest.data(), &n) != 1) return Failed("the digest failed");
  // After the digest is finished, m_ok is cleared so that later Take calls hash nothing.
  m_ok = false;
  result.digest.resize(n);
  result.hashedBytes = m_hashed;
  result.computed = true;
  return result;
}

AuthenticodeDigest ComputeAuthenticodeDigest(const CPeParser& parser, const EVP_MD* md) {
  if (md == nullptr) return Failed("not a PE image");
  const AuthenticodeRanges plan = PlanAuthenticodeDigest(parser);
  if (!plan.why.empty()) return Failed(plan.why);
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1) return Failed("the digest could not be started");
  AuthenticodeDigest result;
  const ImageBytes& bytes = parser.Bytes();
  for (const auto& [from, to] : plan.ranges) {
    const std::span<const uint8_t> span = bytes.Clip(from, to - from);
    // If Clip returns fewer bytes than the range, the whole digest fails instead of hashing part
    // of the range.
    if (span.size() != to - from || EVP_DigestUpdate(ctx.get(), span.data(), span.size()) != 1)
      return Failed("the digest failed");
    result.hashedBytes += span.size();
  }
  unsigned int n = 0;
  result.digest.resize(EVP_MAX_MD_SIZE);
  if (EVP_DigestFinal_ex(ctx.get(), result.digest.data(), &n) != 1) return Failed("the digest failed");
  result.digest.resize(n);
  result.computed = true;
  return result;
}
