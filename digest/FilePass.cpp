#include "FilePass.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// Bytes read per block: small enough to stay in the second-level cache
// while every sink goes over them, large enough that the system calls cost
// nothing beside the digests.
constexpr size_t kReadBlock = 256 * 1024;
// Zeros of a hole go to the sinks in steps this large, so that a stop is
// heard and progress told within a hole of gigabytes too.
constexpr uint64_t kZeroStep = 16u << 20;

const std::array<uint8_t, 64 * 1024>& ZeroBlock() {
  static const std::array<uint8_t, 64 * 1024> zeros{};
  return zeros;
}

// The read buffer of this thread, kept for its later passes: a fresh buffer
// per file would cost its page faults every time.
uint8_t* ThreadBuffer() {
  thread_local std::unique_ptr<uint8_t[]> buffer;
  if (!buffer) buffer.reset(new uint8_t[kReadBlock]);
  return buffer.get();
}

class Progress {
 public:
  Progress(const PassOptions& o, uint64_t size)
      : m_report(o.progress), m_interval(o.interval), m_size(size),
        m_next(std::chrono::steady_clock::now() + o.interval) {}
  void At(uint64_t at) {
    if (!m_report || m_size == 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < m_next) return;
    // A file that grows while it is read stays below 100 until its end.
    const int percent = at >= m_size ? 99 : static_cast<int>(at / (m_size / 100 + 1));
    if (percent == m_reported) return;
    m_report(percent);
    m_reported = percent;
    m_next = now + m_interval;
  }

 private:
  const DigestProgress& m_report;
  std::chrono::steady_clock::duration m_interval;
  uint64_t m_size;
  std::chrono::steady_clock::time_point m_next;
  int m_reported = -1;
};

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

void ByteSink::TakeZeros(uint64_t at, uint64_t count) {
  const auto& zeros = ZeroBlock();
  while (count > 0) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(count, zeros.size()));
    Take(at, std::span<const uint8_t>(zeros.data(), n));
    at += n;
    count -= n;
  }
}

FileIdentity FileIdentity::Of(const struct stat& st) {
  FileIdentity id;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  id.modified = st.st_mtim;
  id.changed = st.st_ctim;
  return id;
}

bool operator==(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size && SameTime(a.modified, b.modified) &&
         SameTime(a.changed, b.changed);
}

std::string PassOutcome::Why() const {
  switch (end) {
    case kWhole: return {};
    case kStopped: return "stopped";
    case kNotRegular: return directory ? "is a directory" : "not a regular file";
    case kReadError: return std::string("read error: ") + std::strerror(error);
    case kChanged: return kFileChangedText;
  }
  return {};
}

PassOutcome PassOverFile(int fd, std::span<ByteSink* const> sinks, const PassOptions& options) {
  PassOutcome outcome;
  const auto fail = [&outcome](PassOutcome::End end, int error = 0) {
    outcome.end = end;
    outcome.error = error;
    return outcome;
  };
  struct stat st {};
  if (fd < 0) return fail(PassOutcome::kReadError, EBADF);
  if (::fstat(fd, &st) != 0) return fail(PassOutcome::kReadError, errno);
  if (!S_ISREG(st.st_mode)) {
    outcome.directory = S_ISDIR(st.st_mode);
    return fail(PassOutcome::kNotRegular);
  }
  const std::optional<FileIdentity>& expected = options.expected;
  if (expected && !(FileIdentity::Of(st) == *expected)) return fail(PassOutcome::kChanged);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

  // With an expected identity exactly its size is read; without, up to the
  // end, wherever that is.
  const uint64_t size = expected ? expected->size : UINT64_MAX;
  Progress progress(options, expected ? expected->size : static_cast<uint64_t>(st.st_size));
  uint8_t* const buffer = ThreadBuffer();
  const auto& holes = options.holes;
  size_t hole = 0;
  uint64_t at = 0;
  while (at < size) {
    if (options.stop != nullptr && options.stop->load(std::memory_order_relaxed)) return fail(PassOutcome::kStopped);
    while (hole < holes.size() && holes[hole].second <= at) ++hole;
    if (hole < holes.size() && holes[hole].first <= at) {
      // Inside a hole: zeros, not read.
      const uint64_t end = std::min({holes[hole].second, size, at + kZeroStep});
      for (ByteSink* s : sinks) s->TakeZeros(at, end - at);
      at = end;
      progress.At(at);
      continue;
    }
    uint64_t want = std::min<uint64_t>(kReadBlock, size - at);
    if (hole < holes.size()) want = std::min(want, holes[hole].first - at);
    const ssize_t n = ::pread(fd, buffer, static_cast<size_t>(want), static_cast<off_t>(at));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(PassOutcome::kReadError, errno);
    }
    if (n == 0) {
      if (expected) return fail(PassOutcome::kChanged);  // shorter than it was
      break;
    }
    const std::span<const uint8_t> piece(buffer, static_cast<size_t>(n));
    for (ByteSink* s : sinks) s->Take(at, piece);
    at += static_cast<uint64_t>(n);
    progress.At(at);
  }
  // Still the file that was opened: not written to, not of another length.
  if (expected) {
    if (::fstat(fd, &st) != 0) return fail(PassOutcome::kReadError, errno);
    if (!(FileIdentity::Of(st) == *expected)) return fail(PassOutcome::kChanged);
  }
  return outcome;
}

void PassOverBytes(std::span<const uint8_t> bytes, std::span<ByteSink* const> sinks,
                   std::span<const std::pair<uint64_t, uint64_t>> holes) {
  uint64_t at = 0;
  const uint64_t size = bytes.size();
  for (const auto& [begin, end] : holes) {
    if (begin >= size || begin < at) break;
    if (begin > at)
      for (ByteSink* s : sinks) s->Take(at, bytes.subspan(static_cast<size_t>(at), static_cast<size_t>(begin - at)));
    const uint64_t to = std::min(end, size);
    for (ByteSink* s : sinks) s->TakeZeros(begin, to - begin);
    at = to;
  }
  if (at < size || size == 0)
    for (ByteSink* s : sinks) s->Take(at, bytes.subspan(static_cast<size_t>(at)));
}
