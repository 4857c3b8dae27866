#include "format/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

namespace {

// Files larger than the read limit are read on demand: their view is
// reserved without access, and the first touch of each chunk of it faults
// (SIGSEGV). The handler below reads that chunk from the file into fresh
// memory and puts it in place at once (mremap), read-only. Each byte is read
// from the file once and never changes after, so the parser never sees two
// versions of a byte whatever another program does to the file meanwhile
// (a value read twice is the same value twice), and memory holds only the
// chunks that were touched. A chunk that the file no longer holds whole reads
// as zeros past what could be read, and marks the file as changed. The views
// it knows are kept in a small table of atomic slots that the handler reads
// without locking.
struct ViewSlot {
  std::atomic<uintptr_t> begin{0};
  std::atomic<uintptr_t> end{0};
  // Set before begin and end, read after them.
  int fd = -1;
  uint64_t fileSize = 0;
  uint64_t chunk = 0;                     // bytes per chunk, whole pages
  std::atomic<uint8_t>* states = nullptr;  // per chunk: kAbsent, kReading, kPresent
  const std::pair<uint64_t, uint64_t>* holes = nullptr;  // known holes: not read
  size_t holeCount = 0;
  std::atomic<bool>* changed = nullptr;
};
enum : uint8_t { kAbsent, kReading, kPresent };
constexpr size_t kViewSlots = 64;
ViewSlot g_views[kViewSlots];
std::mutex g_viewLock;  // for taking and freeing slots, never in the handler
struct sigaction g_previousSegv {};
uintptr_t g_page = 4096;  // set before the handler is installed

// Whether [from, to) lies inside one of the holes.
bool InHole(const ViewSlot& s, uint64_t from, uint64_t to) {
  const auto* end = s.holes + s.holeCount;
  const auto* h = std::upper_bound(s.holes, end, from, [](uint64_t at, const auto& r) { return at < r.second; });
  return h != end && h->first <= from && to <= h->second;
}

// Reads chunk k of the view into fresh memory and moves it into place; false
// when no memory could be had.
bool ReadChunk(ViewSlot& s, uintptr_t begin, uintptr_t end, uint64_t k) {
  const uint64_t off = k * s.chunk;
  const size_t len = static_cast<size_t>(std::min<uint64_t>(s.chunk, end - begin - off));
  void* fresh = ::mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (fresh == MAP_FAILED) return false;
  const uint64_t want = off < s.fileSize ? std::min<uint64_t>(len, s.fileSize - off) : 0;
  uint64_t got = 0;
  if (!InHole(s, off, off + want)) {
    while (got < want) {
      const ssize_t n = ::pread(s.fd, static_cast<uint8_t*>(fresh) + got, want - got, static_cast<off_t>(off + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<uint64_t>(n);
    }
    // Shorter than it was (or unreadable): what is missing reads as zeros.
    if (got < want) s.changed->store(true, std::memory_order_relaxed);
  }
  ::mprotect(fresh, len, PROT_READ);
  if (::mremap(fresh, len, len, MREMAP_MAYMOVE | MREMAP_FIXED, reinterpret_cast<void*>(begin + off)) == MAP_FAILED) {
    ::munmap(fresh, len);
    return false;
  }
  return true;
}

// Whether the fault was a write (which a view never takes: it is read-only).
bool WriteFault(const void* context) {
#if defined(__x86_64__)
  // The page fault's error code: bit 1 is set for a write.
  return (static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_ERR] & 2) != 0;
#else
  (void)context;
  return false;
#endif
}

// Takes a fault in a view: true when it was one, and the access can go on.
bool TakeFault(uintptr_t at, bool write) {
  for (ViewSlot& s : g_views) {
    const uintptr_t begin = s.begin.load(std::memory_order_acquire);
    if (begin == 0 || at < begin) continue;
    const uintptr_t end = s.end.load(std::memory_order_acquire);
    if (at >= end) continue;
    if (write) return false;  // a write into the read-only view: a fault of its own
    const uint64_t k = (at - begin) / s.chunk;
    uint8_t state = kAbsent;
    if (s.states[k].compare_exchange_strong(state, kReading, std::memory_order_acq_rel)) {
      const bool read = ReadChunk(s, begin, end, k);
      s.states[k].store(read ? kPresent : kAbsent, std::memory_order_release);
      return read;
    }
    // Another thread is reading it (or has just put it in place since this
    // access faulted): the access goes on once it is there.
    while (s.states[k].load(std::memory_order_acquire) == kReading) ::sched_yield();
    return true;
  }
  return false;
}

void OnSegv(int sig, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  const bool taken = TakeFault(reinterpret_cast<uintptr_t>(info->si_addr), WriteFault(context));
  errno = savedErrno;
  if (taken) return;
  // Not ours: whatever handled SIGSEGV before does, or the default ends us.
  if (g_previousSegv.sa_flags & SA_SIGINFO) {
    if (g_previousSegv.sa_sigaction != nullptr) return g_previousSegv.sa_sigaction(sig, info, context);
  } else if (g_previousSegv.sa_handler != SIG_DFL && g_previousSegv.sa_handler != SIG_IGN &&
             g_previousSegv.sa_handler != nullptr) {
    return g_previousSegv.sa_handler(sig);
  }
  ::signal(SIGSEGV, SIG_DFL);  // the fault repeats on return and ends the process as it would have
}

void InstallHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    g_page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    struct sigaction sa {};
    sa.sa_sigaction = OnSegv;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGSEGV, &sa, &g_previousSegv);
  });
}

// Chunks of at least 64 KiB, and at most 16,384 of them in a view, so that
// the chunks in place never come near the system's limit of mappings.
uint64_t ChunkFor(uint64_t mapSize) {
  uint64_t chunk = 64 << 10;
  while (mapSize / chunk >= 16384) chunk *= 2;
  return chunk;
}

}  // namespace

// The record of a view read on demand.
struct CMappedFile::OnDemand {
  ViewSlot* slot = nullptr;
  std::unique_ptr<std::atomic<uint8_t>[]> states;
  uint64_t chunk = 0;
};

void CMappedFile::OnDemandFree::operator()(OnDemand* p) const { delete p; }

namespace {

// A slot for the view [p, p + n) of fd, or null when all are taken.
ViewSlot* TakeSlot(uintptr_t p, uint64_t n, int fd, uint64_t fileSize, uint64_t chunk, std::atomic<uint8_t>* states,
                   const std::vector<std::pair<uint64_t, uint64_t>>& holes, std::atomic<bool>* changed) {
  InstallHandler();
  const std::lock_guard<std::mutex> lock(g_viewLock);
  for (ViewSlot& s : g_views) {
    if (s.begin.load(std::memory_order_relaxed) != 0) continue;
    s.fd = fd;
    s.fileSize = fileSize;
    s.chunk = chunk;
    s.states = states;
    s.holes = holes.data();
    s.holeCount = holes.size();
    s.changed = changed;
    s.end.store(p + n, std::memory_order_release);
    s.begin.store(p, std::memory_order_release);
    return &s;
  }
  return nullptr;
}

void FreeSlot(ViewSlot* s) {
  if (s == nullptr) return;
  const std::lock_guard<std::mutex> lock(g_viewLock);
  s->begin.store(0, std::memory_order_release);
  s->end.store(0, std::memory_order_release);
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

// Lists the holes of the first size bytes of fd without reading anything (as
// many as it takes); nothing when the file system cannot say.
void ListHoles(int fd, uint64_t size, std::vector<std::pair<uint64_t, uint64_t>>& holes) {
  uint64_t at = 0;
  while (at < size && holes.size() < CMappedFile::kMostHoles) {
    const off_t data = ::lseek(fd, static_cast<off_t>(at), SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) holes.emplace_back(at, size);  // a hole up to the end
      return;
    }
    if (static_cast<uint64_t>(data) > at) holes.emplace_back(at, std::min<uint64_t>(static_cast<uint64_t>(data), size));
    if (static_cast<uint64_t>(data) >= size) return;
    const off_t next = ::lseek(fd, data, SEEK_HOLE);
    if (next < 0) return;
    at = static_cast<uint64_t>(next);
  }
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

namespace {

// The memory of the files read whole on this thread, kept for the next one:
// fresh memory costs a page fault for every page it is read into, and a
// sweep reads thousands of files one after another. It is one memory file
// mapped twice, writable for reading the file into and read-only for the
// view, so that the view is read-only without changing the protection of
// every page for every file. Up to kPooledAtMost; one view at a time.
constexpr uint64_t kPooledAtMost = 64u << 20;
struct Pooled {
  int fd = -1;
  uint8_t* writable = nullptr;
  uint8_t* view = nullptr;
  size_t size = 0;
  // Lent to a view, which may be closed on another thread.
  std::atomic<bool> lent{false};
  ~Pooled() {
    // A view that outlives the thread keeps its memory.
    if (!lent.load(std::memory_order_acquire)) Drop();
  }
  void Drop() {
    if (view != nullptr) ::munmap(view, size);
    if (writable != nullptr) ::munmap(writable, size);
    if (fd >= 0) ::close(fd);
    fd = -1;
    writable = view = nullptr;
    size = 0;
  }
  // Room for `bytes`, or false.
  bool Hold(uint64_t bytes) {
    if (bytes <= size) return true;
    Drop();
    size_t want = 1u << 20;
    while (want < bytes) want *= 2;
    fd = ::memfd_create("quillet-view", MFD_CLOEXEC);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(want)) != 0) return Drop(), false;
    void* w = ::mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    void* v = w == MAP_FAILED ? MAP_FAILED : ::mmap(nullptr, want, PROT_READ, MAP_SHARED, fd, 0);
    if (w == MAP_FAILED || v == MAP_FAILED) {
      if (w != MAP_FAILED) ::munmap(w, want);
      return Drop(), false;
    }
    writable = static_cast<uint8_t*>(w);
    view = static_cast<uint8_t*>(v);
    size = want;
    return true;
  }
};
thread_local Pooled t_pooled;

// Memory for a view of `size` bytes: writable where the file is read into,
// the view itself (read-only, or made so once read when it is fresh memory).
struct ViewMemory {
  uint8_t* writable = nullptr;
  uint8_t* view = nullptr;
  size_t bytes = 0;
  Pooled* pool = nullptr;  // lent by this thread's pool
  bool zeros = true;       // fresh memory, all zeros
};

ViewMemory TakeMemory(uint64_t size) {
  ViewMemory m;
  if (size <= kPooledAtMost && !t_pooled.lent.load(std::memory_order_acquire) && t_pooled.Hold(size)) {
    t_pooled.lent.store(true, std::memory_order_relaxed);
    return {t_pooled.writable, t_pooled.view, t_pooled.size, &t_pooled, false};
  }
  void* p = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                   -1, 0);
  if (p == MAP_FAILED) return m;
  m.writable = m.view = static_cast<uint8_t*>(p);
  m.bytes = static_cast<size_t>(size);
  return m;
}

void GiveMemory(uint8_t* view, size_t bytes, void* pool) {
  if (pool != nullptr) static_cast<Pooled*>(pool)->lent.store(false, std::memory_order_release);
  else ::munmap(view, bytes);
}

}  // namespace

// A file whose data take at most the read limit is read into private memory:
// what is shown then stays what was loaded, whatever another program does to
// the file. Holes are not read, so a sparse file costs only its data. Every
// other file is read on demand, a chunk at a time as it is touched (see
// above); its holes are listed, so that passes over the bytes need not read
// them. Either way no byte the parser has seen ever changes.
bool CMappedFile::MapView() {
  const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  if (m_dwSize > SIZE_MAX - page) return Fail(LoadStep::kMap, EFBIG);
  const uint64_t mapSize = (m_dwSize + page - 1) / page * page;
  const uint64_t data = std::min<uint64_t>(m_dwSize, uint64_t(m_mapped.st_blocks) * 512);
  m_changed.store(false);
  m_fromFile = false;
  m_holes.clear();
  if (data > m_readLimit && MapOnDemand(mapSize, data < m_dwSize)) return true;

  const ViewMemory memory = TakeMemory(mapSize);
  if (memory.view == nullptr) return Fail(LoadStep::kMap, errno);
  // Memory used before holds another file's bytes: where this one has holes
  // (not read) and past its end, zeros.
  if (!memory.zeros) {
    if (data < m_dwSize) std::memset(memory.writable, 0, static_cast<size_t>(mapSize));
    else std::memset(memory.writable + m_dwSize, 0, static_cast<size_t>(mapSize - m_dwSize));
  }
  const bool read = ReadData(m_hFile, memory.writable, m_dwSize, m_holes);
  const int err = errno;
  // Written to while it was read: the bytes may be half of each version.
  if (!read || WrittenSinceOpen()) {
    m_holes.clear();
    GiveMemory(memory.view, memory.bytes, memory.pool);
    return Fail(!read && err != 0 ? LoadStep::kRead : LoadStep::kChanged, read ? 0 : err);
  }
  if (memory.pool == nullptr) ::mprotect(memory.view, memory.bytes, PROT_READ);
  m_pool = memory.pool;
  m_pBase = memory.view;
  m_dwMapSize = mapSize;
  m_viewBytes = memory.bytes;
  return true;
}

bool CMappedFile::MapOnDemand(uint64_t mapSize, bool mayHaveHoles) {
  // Reserved, not committed: nothing is read until it is touched.
  void* p = ::mmap(nullptr, static_cast<size_t>(mapSize), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return false;
  // Only a file with fewer blocks than its size can have holes.
  if (mayHaveHoles) ListHoles(m_hFile, m_dwSize, m_holes);
  std::unique_ptr<OnDemand, OnDemandFree> demand(new OnDemand);
  demand->chunk = ChunkFor(mapSize);
  const uint64_t chunks = (mapSize + demand->chunk - 1) / demand->chunk;
  demand->states = std::make_unique<std::atomic<uint8_t>[]>(static_cast<size_t>(chunks));
  demand->slot = TakeSlot(reinterpret_cast<uintptr_t>(p), mapSize, m_hFile, m_dwSize, demand->chunk,
                          demand->states.get(), m_holes, &m_changed);
  if (demand->slot == nullptr) {  // every slot taken: the file is read whole instead
    ::munmap(p, static_cast<size_t>(mapSize));
    m_holes.clear();
    return false;
  }
  m_onDemand = std::move(demand);
  m_fromFile = true;
  m_pBase = static_cast<uint8_t*>(p);
  m_dwMapSize = mapSize;
  m_viewBytes = static_cast<size_t>(mapSize);
  return true;
}

void CMappedFile::Forget(uint64_t from, uint64_t to) {
  if (!m_onDemand || m_pBase == nullptr) return;
  const uint64_t chunk = m_onDemand->chunk;
  to = std::min(to, m_dwMapSize);
  for (uint64_t k = (from + chunk - 1) / chunk; k * chunk < to; ++k) {
    const uint64_t end = std::min((k + 1) * chunk, m_dwMapSize);
    if (end > to) break;  // not wholly inside
    std::atomic<uint8_t>& state = m_onDemand->states[k];
    if (state.load(std::memory_order_acquire) != kPresent) continue;
    if (::mmap(m_pBase + k * chunk, static_cast<size_t>(end - k * chunk), PROT_NONE,
               MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0) != MAP_FAILED)
      state.store(kAbsent, std::memory_order_release);
  }
}

bool CMappedFile::WrittenSinceOpen() const {
  struct stat st;
  if (m_hFile < 0 || ::fstat(m_hFile, &st) != 0) return false;
  return !(FileIdentity::Of(st) == FileIdentity::Of(m_mapped));
}

bool CMappedFile::ChangedWhileRead() const {
  if (m_changed.load(std::memory_order_relaxed)) return true;
  // A view read on demand takes what is written to the file after the load
  // into the chunks it reads later.
  return IsMappedFromFile() && WrittenSinceOpen();
}

void CMappedFile::Close() {
  if (m_pBase != nullptr) {
    if (m_onDemand) {
      FreeSlot(m_onDemand->slot);
      ::munmap(m_pBase, m_viewBytes);
      m_onDemand.reset();
    } else {
      GiveMemory(m_pBase, m_viewBytes, m_pool);
      m_pool = nullptr;
    }
    m_pBase = nullptr;
  }
  m_dwSize = 0;
  m_dwMapSize = 0;
  m_viewBytes = 0;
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
