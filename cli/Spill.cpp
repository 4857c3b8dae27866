#include "Spill.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "Output.h"

namespace {

// An unnamed file in the temporary directory, or -1.
int TemporaryFile() {
  const char* dir = std::getenv("TMPDIR");
  if (dir == nullptr || *dir == '\0') dir = "/tmp";
  int fd = ::open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  // No O_TMPFILE here: a named file, unlinked at once.
  std::string name = std::string(dir) + "/quillet-dump-XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

Spill::~Spill() { Clear(); }

Spill::Spill(Spill&& other) noexcept
    : m_buf(std::move(other.m_buf)), m_fd(std::exchange(other.m_fd, -1)), m_spilled(std::exchange(other.m_spilled, 0)) {}

Spill& Spill::operator=(Spill&& other) noexcept {
  if (this != &other) {
    Clear();
    m_buf = std::move(other.m_buf);
    m_fd = std::exchange(other.m_fd, -1);
    m_spilled = std::exchange(other.m_spilled, 0);
  }
  return *this;
}

void Spill::Settle() {
  if (m_buf.size() <= kInMemory) return;
  if (m_fd < 0) m_fd = TemporaryFile();
  // A file that cannot be made or written: the bytes stay in memory, where
  // they are still written out in order.
  if (m_fd < 0 || !WriteAll(m_fd, m_buf)) return;
  m_spilled += m_buf.size();
  m_buf.clear();
}

void Spill::WriteOut() {
  if (m_fd >= 0) {
    std::vector<char> block(1u << 20);
    uint64_t at = 0;
    while (at < m_spilled) {
      const ssize_t n = ::pread(m_fd, block.data(), block.size(), static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // What was held cannot be read back: the output is short, and says so.
        NoteOutputError(n < 0 ? errno : EIO);
        break;
      }
      ::WriteOut(std::string_view(block.data(), static_cast<size_t>(n)));
      at += static_cast<uint64_t>(n);
    }
  }
  ::WriteOut(m_buf);
  Clear();
}

void Spill::Clear() {
  m_buf.clear();
  m_buf.shrink_to_fit();
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_spilled = 0;
}
