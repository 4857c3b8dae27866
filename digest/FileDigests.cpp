// MD5 (ours) and SHA-256 (libcrypto) of one file, fed from the same reads.
#include "FileDigests.h"

#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "Md5.h"

namespace {

constexpr size_t kReadBlock = 256 * 1024;

struct EvpContextFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

}  // namespace

std::optional<FileDigestTexts> DigestFileOf(int fd, const std::atomic<bool>& stop, const DigestProgress& progress,
                                            std::chrono::steady_clock::duration interval) {
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return FileDigestTexts{};
  const std::unique_ptr<EVP_MD_CTX, EvpContextFree> sha(EVP_MD_CTX_new());
  if (!sha || EVP_DigestInit_ex(sha.get(), EVP_sha256(), nullptr) != 1) return FileDigestTexts{};
  const uint64_t size = static_cast<uint64_t>(info.st_size);
  std::vector<uint8_t> buffer(kReadBlock);
  Md5Context md5;
  uint64_t at = 0;
  auto nextReport = std::chrono::steady_clock::now() + interval;
  int reported = -1;
  for (;;) {
    if (stop.load(std::memory_order_relaxed)) return std::nullopt;
    const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FileDigestTexts{};  // a read error: no digest at all
    if (n == 0) break;
    md5.Update(buffer.data(), static_cast<size_t>(n));
    if (EVP_DigestUpdate(sha.get(), buffer.data(), static_cast<size_t>(n)) != 1) return FileDigestTexts{};
    at += static_cast<uint64_t>(n);
    if (progress && size != 0) {
      const auto now = std::chrono::steady_clock::now();
      // A file that grew while it is read stays below 100 until its end.
      const int percent = at >= size ? 99 : static_cast<int>(at / (size / 100 + 1));
      if (now >= nextReport && percent != reported) {
        progress(percent);
        reported = percent;
        nextReport = now + interval;
      }
    }
  }
  uint8_t shaBytes[EVP_MAX_MD_SIZE];
  unsigned int shaLength = 0;
  if (EVP_DigestFinal_ex(sha.get(), shaBytes, &shaLength) != 1) return FileDigestTexts{};
  return FileDigestTexts{Md5Hex(md5.Final()) + "\n", LowerHex(std::span<const uint8_t>(shaBytes, shaLength))};
}
