#include "format/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Files too large to read into memory are mapped; a read of a mapped page
// that the file no longer holds (another program shortened it) raises
// SIGBUS. The guard below turns that fault into zeros and a flag: the page is
// replaced by a page of zeros, the file is marked as changed, and the read
// goes on. The mappings it knows are kept in a small table of atomic slots
// that the handler reads without locking.
struct GuardSlot {
  std::atomic<uintptr_t> begin{0};
  std::atomic<uintptr_t> end{0};
  std::atomic<bool>* changed = nullptr;  // set before begin/end, read after them
};
constexpr size_t kGuardSlots = 64;
GuardSlot g_guard[kGuardSlots];
std::mutex g_guardLock;  // for taking and freeing slots, never in the handler
struct sigaction g_previousBus {};
uintptr_t g_page = 4096;  // set before the handler is installed

void OnBus(int sig, siginfo_t* info, void* context) {
  const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
  for (GuardSlot& s : g_guard) {
    const uintptr_t begin = s.begin.load(std::memory_order_acquire);
    if (begin == 0 || at < begin || at >= s.end.load(std::memory_order_acquire)) continue;
    void* p = reinterpret_cast<void*>(at & ~(g_page - 1));
    // mmap is a plain system call here: safe in a handler in practice.
    if (::mmap(p, g_page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED) break;
    s.changed->store(true, std::memory_order_relaxed);
    return;
  }
  // Not ours: whatever handled SIGBUS before does, or the default ends us.
  if (g_previousBus.sa_flags & SA_SIGINFO) {
    if (g_previousBus.sa_sigaction != nullptr) return g_previousBus.sa_sigaction(sig, info, context);
  } else if (g_previousBus.sa_handler != SIG_DFL && g_previousBus.sa_handler != SIG_IGN &&
             g_previousBus.sa_handler != nullptr) {
    return g_previousBus.sa_handler(sig);
  }
  ::signal(SIGBUS, SIG_DFL);  // the fault repeats on return and ends the process as it would have
}

void InstallGuard() {
  static std::once_flag once;
  std::call_once(once, [] {
    g_page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    struct sigaction sa {};
    sa.sa_sigaction = OnBus;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGBUS, &sa, &g_previousBus);
  });
}

// A slot for [p, p + n), or null when all are taken (the mapping is then
// unguarded, as it was before the guard).
GuardSlot* Guard(const void* p, uint64_t n, std::atomic<bool>* changed) {
  InstallGuard();
  const std::lock_guard<std::mutex> lock(g_guardLock);
  for (GuardSlot& s : g_guard) {
    if (s.begin.load(std::memory_order_relaxed) != 0) continue;
    s.changed = changed;
    s.end.store(reinterpret_cast<uintptr_t>(p) + n, std::memory_order_release);
    s.begin.store(reinterpret_cast<uintptr_t>(p), std::memory_order_release);
    return &s;
  }
  return nullptr;
}

void Unguard(GuardSlot* s) {
  if (s == nullptr) return;
  const std::lock_guard<std::mutex> lock(g_guardLock);
  s->begin.store(0, std::memory_order_release);
  s->end.store(0, std::memory_order_release);
}

// Files whose data take more than this are mapped rather than read: a quarter
// of the machine's memory, or QUILLET_MAP_ABOVE bytes when that is set (the
// tests use it to reach the mapped path with small files).
uint64_t ReadLimit() {
  if (const char* v = std::getenv("QUILLET_MAP_ABOVE"); v != nullptr && *v != '\0') {
    char* end = nullptr;
    const unsigned long long n = std::strtoull(v, &end, 10);
    if (end != nullptr && *end == '\0') return n;
  }
  const auto page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  return uint64_t(::sysconf(_SC_PHYS_PAGES)) * page / 4;
}

// Reads [at, at + n) of fd into p; false with errno (0 when the file ended
// early: it shrank while it was read).
bool ReadRange(int fd, uint8_t* p, uint64_t at, uint64_t n) {
  while (n > 0) {
    const size_t want = n < (size_t{1} << 30) ? static_cast<size_t>(n) : (size_t{1} << 30);
    const ssize_t r = ::pread(fd, p, want, static_cast<off_t>(at));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      if (r == 0) errno = 0;
      return false;
    }
    p += r;
    at += static_cast<uint64_t>(r);
    n -= static_cast<uint64_t>(r);
  }
  return true;
}

// Reads the parts of the first size bytes of fd that hold data into view;
// holes are left as the zeros the view starts with, and listed in holes (as
// many as it takes).
bool ReadData(int fd, uint8_t* view, uint64_t size, std::vector<std::pair<uint64_t, uint64_t>>& holes) {
  auto hole = [&holes](uint64_t begin, uint64_t end) {
    if (begin < end && holes.size() < CMappedFile::kMostHoles) holes.emplace_back(begin, end);
  };
  uint64_t at = 0;
  while (at < size) {
    const off_t data = ::lseek(fd, static_cast<off_t>(at), SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) {
        errno = 0;  // nothing but a hole up to the end: did the file shrink?
        struct stat st;
        if (::fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) < size) return false;
        hole(at, size);
        return true;
      }
      return ReadRange(fd, view + at, at, size - at);  // no hole information
    }
    hole(at, std::min<uint64_t>(static_cast<uint64_t>(data), size));
    if (static_cast<uint64_t>(data) >= size) return true;
    const off_t next = ::lseek(fd, data, SEEK_HOLE);
    const uint64_t end = next < 0 || static_cast<uint64_t>(next) > size ? size : static_cast<uint64_t>(next);
    if (!ReadRange(fd, view + data, static_cast<uint64_t>(data), end - static_cast<uint64_t>(data))) return false;
    at = end;
  }
  return true;
}

}  // namespace

CMappedFile::~CMappedFile() { Close(); }

bool CMappedFile::Fail(LoadStep step, int err) {
  m_failedStep = step;
  m_failedErrno = err;
  return false;
}

uint8_t* CMappedFile::MapFile(const std::string& name) {
  m_failedStep = LoadStep::kNone;
  m_failedErrno = 0;
  if (name.empty()) {
    Fail(LoadStep::kStat, ENOENT);
    return nullptr;
  }
  SetFileName(name);
  if (!OpenFile()) return nullptr;
  if (!ReadSize()) return nullptr;
  if (!MapView()) return nullptr;
  return m_pBase;
}

bool CMappedFile::OpenFile() {
  // Only regular files are opened: a FIFO or a device could block or never end.
  struct stat st;
  if (::stat(m_strFileName.c_str(), &st) != 0) return Fail(LoadStep::kStat, errno);
  m_mapped = st;  // also for a file that cannot be opened: its size is shown
  if (!S_ISREG(st.st_mode)) return Fail(LoadStep::kNotRegular, 0);
  // Read-only: viewing a file never opens it for writing, so a program that
  // is shown can still be run, and watchers see no write.
  m_hFile = ::open(m_strFileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (m_hFile < 0) return Fail(LoadStep::kOpen, errno);
  if (::fstat(m_hFile, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int err = errno;
    m_mapped = st;
    ::close(m_hFile);
    m_hFile = -1;
    return Fail(S_ISREG(st.st_mode) ? LoadStep::kStat : LoadStep::kNotRegular, S_ISREG(st.st_mode) ? err : 0);
  }
  m_mapped = st;
  return true;
}

bool CMappedFile::ReadSize() {
  if (m_mapped.st_size <= 0) {
    m_dwSize = 0;
    return Fail(LoadStep::kEmpty, 0);
  }
  m_dwSize = static_cast<uint64_t>(m_mapped.st_size);
  return true;
}

// The bytes are read into private memory rather than mapped from the file: a
// mapping of a file that another program shortens faults (SIGBUS) on the
// first read past the new end, wherever that read is. Holes are not read, so
// a sparse file costs only its data. Only a file whose data would take more
// than a quarter of the machine's memory is mapped instead, under the guard
// above: a page the file lost reads as zeros and marks the file as changed.
bool CMappedFile::MapView() {
  const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  if (m_dwSize > SIZE_MAX - page) return Fail(LoadStep::kMap, EFBIG);
  const uint64_t mapSize = (m_dwSize + page - 1) / page * page;
  const uint64_t data = std::min<uint64_t>(m_dwSize, uint64_t(m_mapped.st_blocks) * 512);
  void* p = MAP_FAILED;
  m_changed.store(false);
  m_fromFile = false;
  if (data <= ReadLimit()) {
    p = ::mmap(nullptr, static_cast<size_t>(mapSize), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
               -1, 0);
    if (p == MAP_FAILED) return Fail(LoadStep::kMap, errno);
    m_holes.clear();
    if (!ReadData(m_hFile, static_cast<uint8_t*>(p), m_dwSize, m_holes)) {
      const int err = errno;
      m_holes.clear();
      ::munmap(p, static_cast<size_t>(mapSize));
      return Fail(err == 0 ? LoadStep::kChanged : LoadStep::kRead, err);
    }
    // Written to while it was read: the bytes may be half of each version.
    if (WrittenSinceOpen()) {
      m_holes.clear();
      ::munmap(p, static_cast<size_t>(mapSize));
      return Fail(LoadStep::kChanged, 0);
    }
    ::mprotect(p, static_cast<size_t>(mapSize), PROT_READ);
  } else {
    p = ::mmap(nullptr, static_cast<size_t>(m_dwSize), PROT_READ, MAP_PRIVATE, m_hFile, 0);
    if (p == MAP_FAILED) return Fail(LoadStep::kMap, errno);
    m_guard = Guard(p, mapSize, &m_changed);
    m_fromFile = true;
  }
  m_pBase = static_cast<uint8_t*>(p);
  m_dwMapSize = mapSize;
  return true;
}

bool CMappedFile::WrittenSinceOpen() const {
  struct stat st;
  if (m_hFile < 0 || ::fstat(m_hFile, &st) != 0) return false;
  return st.st_size != m_mapped.st_size || st.st_mtim.tv_sec != m_mapped.st_mtim.tv_sec ||
         st.st_mtim.tv_nsec != m_mapped.st_mtim.tv_nsec;
}

bool CMappedFile::ChangedWhileRead() const {
  if (m_changed.load(std::memory_order_relaxed)) return true;
  // A mapping shows what is written to the file after the load, page by page.
  return IsMappedFromFile() && WrittenSinceOpen();
}

void CMappedFile::Close() {
  if (m_pBase != nullptr) {
    Unguard(static_cast<GuardSlot*>(m_guard));
    m_guard = nullptr;
    ::munmap(m_pBase, static_cast<size_t>(m_dwMapSize));
    m_pBase = nullptr;
  }
  m_dwSize = 0;
  m_dwMapSize = 0;
  m_changed.store(false);
  m_fromFile = false;
  m_holes.clear();
  if (m_hFile >= 0) {
    ::close(m_hFile);
    m_hFile = -1;
  }
  m_mapped = {};
}

bool CMappedFile::IsMarkedReadOnly() const {
  struct stat st;
  if (m_hFile < 0 || ::fstat(m_hFile, &st) != 0) return false;
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

std::string CMappedFile::FailureText() const {
  switch (m_failedStep) {
    case LoadStep::kNone: return {};
    case LoadStep::kNotRegular: return S_ISDIR(m_mapped.st_mode) ? "is a directory" : "not a regular file";
    case LoadStep::kEmpty: return "an empty file";
    case LoadStep::kMap: return std::string("cannot be mapped: ") + std::strerror(m_failedErrno);
    case LoadStep::kRead: return std::string("read error: ") + std::strerror(m_failedErrno);
    case LoadStep::kChanged: return kFileChangedText;
    case LoadStep::kStat:
    case LoadStep::kOpen: return std::strerror(m_failedErrno);
  }
  return {};
}
