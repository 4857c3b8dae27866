#include "FileHashes.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "Md5.h"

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

// libcrypto's digests, each fetched once for the whole process.
const EVP_MD* Sha1() {
  static const EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA1", nullptr);
  return md;
}
const EVP_MD* Sha256() {
  static const EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return md;
}

struct EvpDeleter {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using EvpContext = std::unique_ptr<EVP_MD_CTX, EvpDeleter>;

// A libcrypto digest in progress; inactive when not asked for.
class ShaDigest {
 public:
  ShaDigest(bool wanted, const EVP_MD* (*algorithm)()) {
    if (!wanted) return;
    const EVP_MD* md = algorithm();
    m_ctx.reset(EVP_MD_CTX_new());
    if (md == nullptr || !m_ctx || EVP_DigestInit_ex(m_ctx.get(), md, nullptr) != 1) m_ok = false;
  }
  void Update(const uint8_t* p, size_t n) {
    if (m_ctx && m_ok && EVP_DigestUpdate(m_ctx.get(), p, n) != 1) m_ok = false;
  }
  // The hex digest; empty when not asked for; nothing when libcrypto failed.
  std::optional<std::string> Final() {
    if (!m_ctx) return std::string();
    std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
    unsigned int length = 0;
    if (!m_ok || EVP_DigestFinal_ex(m_ctx.get(), out.data(), &length) != 1) return std::nullopt;
    return LowerHex(std::span<const uint8_t>(out.data(), length));
  }

 private:
  EvpContext m_ctx;
  bool m_ok = true;
};

HashOutcome Failure(const std::string& why) { return {std::nullopt, why}; }

class Fd {
 public:
  explicit Fd(int fd) : m_fd(fd) {}
  ~Fd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return m_fd; }

 private:
  int m_fd;
};

}  // namespace

HashOutcome HashFile(const std::string& path, const HashChoice& choice) {
  // A FIFO, a device or a socket is never opened: opening or reading one may
  // block or never end. The type is checked again on the open descriptor,
  // since the path may have changed in between.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return Failure(std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return Failure(S_ISDIR(info.st_mode) ? "is a directory" : "not a regular file");
  const Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return Failure(std::strerror(errno));
  if (::fstat(fd.get(), &info) != 0) return Failure(std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return Failure("not a regular file");
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

  thread_local std::vector<uint8_t> buffer(kReadBlock);
  Md5Context md5;
  ShaDigest sha1(choice.sha1, Sha1);
  ShaDigest sha256(choice.sha256, Sha256);
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Failure(std::string("read error: ") + std::strerror(errno));
    }
    if (n == 0) break;
    const auto count = static_cast<size_t>(n);
    if (choice.md5) md5.Update(buffer.data(), count);
    sha1.Update(buffer.data(), count);
    sha256.Update(buffer.data(), count);
  }

  FileDigests digests;
  if (choice.md5) digests.md5 = Md5Hex(md5.Final());
  const std::optional<std::string> s1 = sha1.Final();
  const std::optional<std::string> s256 = sha256.Final();
  if (!s1 || !s256) return Failure("libcrypto failed");
  digests.sha1 = *s1;
  digests.sha256 = *s256;
  return {digests, {}};
}
