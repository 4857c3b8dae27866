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

}  // namespace

AuthenticodeDigest ComputeAuthenticodeDigest(const CPeParser& parser, const EVP_MD* md) {
  AuthenticodeDigest result;
  auto fail = [&result](const char* why) {
    result.why = why;
    return result;
  };
  if (!parser.HoldsPeImage() || md == nullptr) return fail("not a PE image");
  const ImageBytes& bytes = parser.Bytes();
  const uint64_t fileSize = bytes.size();
  const std::optional<uint64_t> opt = parser.OptionalHeaderOffset();
  const std::optional<uint64_t> dir = parser.DataDirectoryOffset();
  if (!opt || !dir) return fail("no optional header");
  const std::optional<uint32_t> sizeOfHeaders = bytes.Value<uint32_t>(*opt + kSizeOfHeadersAt);
  if (!sizeOfHeaders) return fail("the optional header is cut");
  const uint64_t checksumAt = *opt + kCheckSumAt;
  const uint64_t certEntryAt = *dir + sizeof(IMAGE_DATA_DIRECTORY) * static_cast<int>(DirectoryIndex::kCertificate);
  if (!(checksumAt + 4 <= certEntryAt && certEntryAt + 8 <= *sizeOfHeaders && *sizeOfHeaders <= fileSize))
    return fail("the headers do not hold the checksum and the certificate table entry within SizeOfHeaders");

  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1) return fail("the digest could not be started");
  uint64_t budget = fileSize * 4 + 4096;
  bool ok = true;
  auto hash = [&](uint64_t from, uint64_t to) {
    if (to <= from) return;
    const std::span<const uint8_t> span = bytes.Clip(from, to - from);
    if (span.size() != to - from || span.size() > budget) {
      ok = false;
      return;
    }
    budget -= span.size();
    result.hashedBytes += span.size();
    if (EVP_DigestUpdate(ctx.get(), span.data(), span.size()) != 1) ok = false;
  };
  hash(0, checksumAt);
  hash(checksumAt + 4, certEntryAt);
  hash(certEntryAt + 8, *sizeOfHeaders);

  std::vector<const IMAGE_SECTION_HEADER*> sections;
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
    hash(from, to);
    if (!ok) return fail("the sections' raw data overlap beyond the budget");
    end = std::max(end, to);
  }

  // The data after the sections, up to the certificate table.
  uint64_t stop = fileSize;
  const std::optional<IMAGE_DATA_DIRECTORY> cert = parser.DirectoryEntry(DirectoryIndex::kCertificate);
  if (cert && cert->VirtualAddress != 0 && cert->Size != 0) {
    if (cert->VirtualAddress < end || cert->VirtualAddress > fileSize)
      return fail("the certificate table is not after the sections in the file");
    stop = cert->VirtualAddress;
  }
  hash(end, stop);
  if (!ok) return fail("the digest failed");

  unsigned int n = 0;
  result.digest.resize(EVP_MAX_MD_SIZE);
  if (EVP_DigestFinal_ex(ctx.get(), result.digest.data(), &n) != 1) return fail("the digest failed");
  result.digest.resize(n);
  result.computed = true;
  return result;
}
