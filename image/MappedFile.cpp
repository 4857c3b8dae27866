/*
 * Maps a regular file into memory read-only and lets callers grow it, shrink it, flush it, or make
 * the view writable for a while. MapFile runs the steps in a fixed order: set the name, check the
 * file exists, open it, read its size, map it. The first step that fails stops the chain and makes
 * MapFile return null. The descriptor, size and base pointer are shared by every method, and Close
 * resets all of them; the destructor calls Close.
 */
#include "MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

CMappedFile::~CMappedFile() { Close(); }

bool CMappedFile::FileExists() const {
  struct stat st;
  // stat follows symbolic links, so a link to an existing file counts as existing.
  return !m_strFileName.empty() && ::stat(m_strFileName.c_str(), &st) == 0;
}

uint8_t* CMappedFile::MapFile(const std::string& name) {
  if (name.empty()) return nullptr;
  SetFileName(name);
  if (!FileExists()) return nullptr;
  if (!OpenFile()) return nullptr;
  if (!ReadSize()) return nullptr;
  if (!MapView()) return nullptr;
  return m_pBase;
}

bool CMappedFile::OpenFile() {
  // Only regular files are opened: a FIFO or a device could block or never end.
  struct stat st;
  if (::stat(m_strFileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;

  m_bReadOnly = false;
  // Read-write is tried first so that later edits can use the same descriptor; O_CLOEXEC keeps the
  // descriptor out of programs started with exec.
  m_hFile = ::open(m_strFileName.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (m_hFile < 0) {
    // Not writable for us (mode, read-only file system, a running program):
    // it is still shown, only editing is refused.
    m_hFile = ::open(m_strFileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    // SetViewWritable, AppendZeros and TruncateTo all refuse to act while this flag is set.
    m_bReadOnly = true;
  }
  if (m_hFile < 0) return false;
  // The check is repeated on the opened descriptor because the path could have been replaced
  // between the stat and the open.
  if (::fstat(m_hFile, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(m_hFile);
    m_hFile = -1;
    return false;
  }
  return true;
}

bool CMappedFile::ReadSize() {
  struct stat st;
  // An empty file is refused because mmap rejects a length of 0, so such a file never maps.
  if (::fstat(m_hFile, &st) != 0 || st.st_size <= 0) {
    m_dwSize = 0;
    return false;
  }
  m_dwSize = static_cast<uint64_t>(st.st_size);
  return true;
}

bool CMappedFile::MapView() {
  // Where size_t is 32 bits, the cast below would cut the length short.
  if (m_dwSize > SIZE_MAX) return false;
  // The map is shared, so writes made after SetViewWritable reach the file; it starts out readable
  // only.
  void* p = ::mmap(nullptr, static_cast<size_t>(m_dwSize), PROT_READ, MAP_SHARED, m_hFile, 0);
  if (p == MAP_FAILED) return false;
  m_pBase = static_cast<uint8_t*>(p);
  const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  // Rounded up to whole pages; for example, size 5000 with 4096-byte pages gives (5000 + 4095) /
  // 4096 * 4096 = 8192.
  m_dwMapSize = (m_dwSize + page - 1) / page * page;
  return true;
}

void CMappedFile::Close() {
  if (m_pBase != nullptr) {
    ::munmap(m_pBase, static_cast<size_t>(m_dwSize));
    m_pBase = nullptr;
  }
  m_dwSize = 0;
  m_dwMapSize = 0;
  if (m_hFile >= 0) {
    ::close(m_hFile);
    m_hFile = -1;
  }
}

bool CMappedFile::IsMarkedReadOnly() const {
  struct stat st;
  if (m_hFile < 0 || ::fstat(m_hFile, &st) != 0) return false;
  // Looks only at the permission bits, whatever way the open succeeded; true when no owner, group
  // or other write bit is set.
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool CMappedFile::SetViewWritable(bool writable) {
  // A shared mapping over a descriptor opened read-only cannot become writable, so this is refused
  // before mprotect is called.
  if (m_pBase == nullptr || (writable && m_bReadOnly)) return false;
  return ::mprotect(m_pBase, static_cast<size_t>(m_dwSize), writable ? PROT_READ | PROT_WRITE : PROT_READ) == 0;
}

bool CMappedFile::FlushView() {
  if (m_pBase == nullptr) return false;
  // MS_SYNC waits until the changed pages are written out.
  return ::msync(m_pBase, static_cast<size_t>(m_dwSize), MS_SYNC) == 0;
}

bool CMappedFile::AppendZeros(uint64_t n) {
  if (m_hFile < 0 || m_bReadOnly) return false;
  struct stat st;
  if (::fstat(m_hFile, &st) != 0) return false;
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  // The sum has to fit in the signed 64-bit off_t; for example, size 100 with n = INT64_MAX - 50
  // is refused.
  if (n > static_cast<uint64_t>(INT64_MAX) - size) return false;
  const off_t newSize = static_cast<off_t>(size + n);
  // Reserve the blocks first, so that a full disk fails here and not later.
  int rc = ::posix_fallocate(m_hFile, static_cast<off_t>(size), static_cast<off_t>(n));
  // posix_fallocate returns the error number itself rather than setting errno.
  if (rc == EOPNOTSUPP || rc == EINVAL) rc = 0;  // file systems without it: the truncate below still grows
  if (rc != 0) {
    (void)::ftruncate(m_hFile, static_cast<off_t>(size));
    return false;
  }
  // ftruncate fills the new length with zero bytes; the existing mapping still covers only the old
  // size.
  return ::ftruncate(m_hFile, newSize) == 0;
}

bool CMappedFile::TruncateTo(uint64_t size) {
  if (m_hFile < 0 || m_bReadOnly) return false;
  return ::ftruncate(m_hFile, static_cast<off_t>(size)) == 0;
}
