#include "format/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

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
// holes are left as the zeros the view starts with.
bool ReadData(int fd, uint8_t* view, uint64_t size) {
  uint64_t at = 0;
  while (at < size) {
    const off_t data = ::lseek(fd, static_cast<off_t>(at), SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) {
        errno = 0;  // nothing but a hole up to the end: did the file shrink?
        struct stat st;
        return ::fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) >= size;
      }
      return ReadRange(fd, view + at, at, size - at);  // no hole information
    }
    if (static_cast<uint64_t>(data) >= size) return true;
    const off_t hole = ::lseek(fd, data, SEEK_HOLE);
    const uint64_t end = hole < 0 || static_cast<uint64_t>(hole) > size ? size : static_cast<uint64_t>(hole);
    if (!ReadRange(fd, view + data, static_cast<uint64_t>(data), end - static_cast<uint64_t>(data))) return false;
    at = end;
  }
  return true;
}

}  // namespace

CMappedFile::~CMappedFile() { Close(); }

bool CMappedFile::FileExists() const {
  struct stat st;
  return !m_strFileName.empty() && ::stat(m_strFileName.c_str(), &st) == 0;
}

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
// than a quarter of the machine's memory is mapped instead.
bool CMappedFile::MapView() {
  const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  if (m_dwSize > SIZE_MAX - page) return Fail(LoadStep::kMap, EFBIG);
  const uint64_t mapSize = (m_dwSize + page - 1) / page * page;
  const uint64_t data = std::min<uint64_t>(m_dwSize, uint64_t(m_mapped.st_blocks) * 512);
  const uint64_t memory = uint64_t(::sysconf(_SC_PHYS_PAGES)) * page;
  void* p = MAP_FAILED;
  if (data <= memory / 4) {
    p = ::mmap(nullptr, static_cast<size_t>(mapSize), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
               -1, 0);
    if (p == MAP_FAILED) return Fail(LoadStep::kMap, errno);
    if (!ReadData(m_hFile, static_cast<uint8_t*>(p), m_dwSize)) {
      const int err = errno;
      ::munmap(p, static_cast<size_t>(mapSize));
      return Fail(err == 0 ? LoadStep::kChanged : LoadStep::kRead, err);
    }
    ::mprotect(p, static_cast<size_t>(mapSize), PROT_READ);
  } else {
    p = ::mmap(nullptr, static_cast<size_t>(m_dwSize), PROT_READ, MAP_PRIVATE, m_hFile, 0);
    if (p == MAP_FAILED) return Fail(LoadStep::kMap, errno);
  }
  m_pBase = static_cast<uint8_t*>(p);
  m_dwMapSize = mapSize;
  return true;
}

void CMappedFile::Close() {
  if (m_pBase != nullptr) {
    ::munmap(m_pBase, static_cast<size_t>(m_dwMapSize));
    m_pBase = nullptr;
  }
  m_dwSize = 0;
  m_dwMapSize = 0;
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
