#include "format/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

bool CMappedFile::MapView() {
  if (m_dwSize > SIZE_MAX) return Fail(LoadStep::kMap, EFBIG);
  void* p = ::mmap(nullptr, static_cast<size_t>(m_dwSize), PROT_READ, MAP_PRIVATE, m_hFile, 0);
  if (p == MAP_FAILED) return Fail(LoadStep::kMap, errno);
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
    case LoadStep::kStat:
    case LoadStep::kOpen: return std::strerror(m_failedErrno);
  }
  return {};
}
