#include "FileHashes.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "Md5.h"
#include "format/MappedFile.h"

std::optional<HashChoice> ParseHashList(std::string_view list) {
  HashChoice choice;
  if (list.empty()) return std::nullopt;
  size_t start = 0;
  while (start <= list.size()) {
    const size_t comma = list.find(',', start);
    const std::string_view name = list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    bool* flag = name == "md5"       ? &choice.md5
                 : name == "sha1"    ? &choice.sha1
                 : name == "sha256"  ? &choice.sha256
                 : name == "imphash" ? &choice.imphash
                                     : nullptr;
    if (flag == nullptr || *flag) return std::nullopt;
    *flag = true;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return choice;
}

namespace {

constexpr size_t kReadBlock = 256 * 1024;

// A libcrypto digest in progress; inactive when not asked for.
class ShaDigest {
 public:
  ShaDigest(bool wanted, const char* algorithm) : m_wanted(wanted) {
    if (!wanted) return;
    m_md = EVP_MD_fetch(nullptr, algorithm, nullptr);
    m_ctx = m_md ? EVP_MD_CTX_new() : nullptr;
    if (m_md == nullptr || m_ctx == nullptr || EVP_DigestInit_ex(m_ctx, m_md, nullptr) != 1) m_ok = false;
  }
  ~ShaDigest() {
    EVP_MD_CTX_free(m_ctx);
    EVP_MD_free(m_md);
  }
  ShaDigest(const ShaDigest&) = delete;
  ShaDigest& operator=(const ShaDigest&) = delete;

  void Update(const uint8_t* p, size_t n) {
    if (m_ctx && m_ok && EVP_DigestUpdate(m_ctx, p, n) != 1) m_ok = false;
  }
  // The hex digest; empty when not asked for; nothing when libcrypto failed.
  std::optional<std::string> Final() {
    if (!m_wanted) return std::string();
    std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
    unsigned int length = 0;
    if (!m_ok || EVP_DigestFinal_ex(m_ctx, out.data(), &length) != 1) return std::nullopt;
    return LowerHex(std::span<const uint8_t>(out.data(), length));
  }

 private:
  bool m_wanted;
  EVP_MD* m_md = nullptr;
  EVP_MD_CTX* m_ctx = nullptr;
  bool m_ok = true;
};

HashOutcome Failure(const std::string& why) { return {std::nullopt, why}; }


}  // namespace

HashOutcome HashFile(int fd, uint64_t size, const HashChoice& choice) {
  // Only a regular file: reading a FIFO or a device may block or never end.
  struct stat info {};
  if (fd < 0) return Failure("the file cannot be read");
  if (::fstat(fd, &info) != 0) return Failure(std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return Failure(S_ISDIR(info.st_mode) ? "is a directory" : "not a regular file");
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

  thread_local std::vector<uint8_t> buffer(kReadBlock);
  Md5Context md5;
  ShaDigest sha1(choice.sha1, "SHA1");
  ShaDigest sha256(choice.sha256, "SHA256");
  off_t at = 0;
  for (;;) {
    // pread: the descriptor is the loader's, whose position is not ours to move.
    const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Failure(std::string("read error: ") + std::strerror(errno));
    }
    if (n == 0) break;
    at += n;
    const auto count = static_cast<size_t>(n);
    if (choice.md5) md5.Update(buffer.data(), count);
    sha1.Update(buffer.data(), count);
    sha256.Update(buffer.data(), count);
  }

  // Another length than the one that was parsed: not the digest of those bytes.
  if (static_cast<uint64_t>(at) != size) return Failure(kFileChangedText);

  FileDigests digests;
  if (choice.md5) digests.md5 = Md5Hex(md5.Final());
  const std::optional<std::string> s1 = sha1.Final();
  const std::optional<std::string> s256 = sha256.Final();
  if (!s1 || !s256) return Failure("libcrypto failed");
  digests.sha1 = *s1;
  digests.sha256 = *s256;
  return {digests, {}};
}
