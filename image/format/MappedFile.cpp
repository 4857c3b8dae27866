#include "format/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

CMappedFile::~CMappedFile() { Close(); }

bool CMappedFile::FileExists() const {
  struct stat st;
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
  m_hFile = ::open(m_strFileName.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (m_hFile < 0) {
    // Not writable for us (mode, read-only file system, a running program):
    // it is still shown, only editing is refused.
    m_hFile = ::open(m_strFileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    m_bReadOnly = true;
  }
  if (m_hFile < 0) return false;
  if (::fstat(m_hFile, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(m_hFile);
    m_hFile = -1;
    return false;
  }
  return true;
}

bool CMappedFile::ReadSize() {
  struct stat st;
  if (::fstat(m_hFile, &st) != 0 || st.st_size <= 0) {
    m_dwSize = 0;
    return false;
  }
  m_dwSize = static_cast<uint64_t>(st.st_size);
  return true;
}

bool CMappedFile::MapView() {
  if (m_dwSize > SIZE_MAX) return false;
  void* p = ::mmap(nullptr, static_cast<size_t>(m_dwSize), PROT_READ, MAP_SHARED, m_hFile, 0);
  if (p == MAP_FAILED) return false;
  m_pBase = static_cast<uint8_t*>(p);
  const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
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
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}
