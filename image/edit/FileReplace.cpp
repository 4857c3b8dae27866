#include "edit/FileReplace.h"

#include "format/PeChecksum.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool FsyncDirectory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot flush a directory
  ::close(fd);
  return ok;
}

// Copies [at, at + n) to [at + shift, at + shift + n) by reading and writing,
// for file systems where the kernel cannot copy between the two files.
bool CopyByReading(int from, int to, uint64_t at, uint64_t n, uint64_t shift) {
  std::vector<uint8_t> buffer(1 << 20);
  while (n > 0) {
    const size_t want = n < buffer.size() ? static_cast<size_t>(n) : buffer.size();
    const ssize_t r = ::pread(from, buffer.data(), want, static_cast<off_t>(at));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      if (r == 0) errno = EIO;  // the file became shorter
      return false;
    }
    if (!WriteAt(to, buffer.data(), static_cast<size_t>(r), at + shift)) return false;
    at += static_cast<uint64_t>(r);
    n -= static_cast<uint64_t>(r);
  }
  return true;
}

bool CopyRange(int from, int to, uint64_t at, uint64_t n, uint64_t shift) {
  loff_t in = static_cast<loff_t>(at), out = static_cast<loff_t>(at + shift);
  while (n > 0) {
    const size_t want = n < (1u << 30) ? static_cast<size_t>(n) : (1u << 30);
    const ssize_t c = ::copy_file_range(from, &in, to, &out, want, 0);
    if (c < 0 && errno == EINTR) continue;
    if (c < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF))
      return CopyByReading(from, to, static_cast<uint64_t>(in), n, shift);
    if (c <= 0) {
      if (c == 0) errno = EIO;
      return false;
    }
    n -= static_cast<uint64_t>(c);
  }
  return true;
}

// Renames `from` to the first free backup name of `path` without replacing
// anything; the name it has at the end (`from` when no free name was found).
std::string RenameToFreeBackup(const std::string& from, const std::string& path) {
  for (int n = 0; n < 10000; ++n) {
    const std::string name = BackupCandidate(path, n);
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) return name;
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) break;
    // No such rename here: a link that cannot replace anything, then the old name goes.
    if (::link(from.c_str(), name.c_str()) == 0) {
      ::unlink(from.c_str());
      return name;
    }
    if (errno != EEXIST) break;
  }
  return from;
}

}  // namespace

std::string ErrnoText(int err) { return std::strerror(err); }

bool WriteAt(int fd, const void* bytes, size_t n, uint64_t at) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  while (n > 0) {
    const ssize_t w = ::pwrite(fd, p, n, static_cast<off_t>(at));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w == 0) errno = EIO;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
    at += static_cast<uint64_t>(w);
  }
  return true;
}


ReplacementFile::~ReplacementFile() {
  if (m_fd >= 0) ::close(m_fd);
  if (!m_named.empty()) ::unlink(m_named.c_str());
}

bool ReplacementFile::Open(const std::string& target, const struct stat& like, std::string& error) {
  m_target = target;
  m_dir = DirectoryOf(target);
  m_fd = ::open(m_dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (m_fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOENT)) {
    // No unnamed files here: a private name that Replace renames.
    std::string name = target + ".quillet-XXXXXX";
    m_fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (m_fd >= 0) m_named = name;
  }
  if (m_fd < 0) {
    error = "无法在 " + m_dir + " 中建立新文件（" + ErrnoText(errno) + "）";
    return false;
  }
  // The new version keeps the owner and the permissions of the old one.
  if ((like.st_uid != ::geteuid() || like.st_gid != ::getegid()) && ::fchown(m_fd, like.st_uid, like.st_gid) != 0) {
    error = "新文件无法保留原文件的属主（" + ErrnoText(errno) + "）";
    return false;
  }
  if (::fchmod(m_fd, like.st_mode & 07777) != 0) {
    error = "新文件无法保留原文件的权限（" + ErrnoText(errno) + "）";
    return false;
  }
  return true;
}

bool ReplacementFile::Replace(std::string& error, const std::function<std::string()>& lastCheck, BackupOfOld* backup) {
  if (::fsync(m_fd) != 0) {
    error = "新文件无法写入磁盘（" + ErrnoText(errno) + "）";
    return false;
  }
  if (m_named.empty()) {
    // Give the unnamed file a private name, then rename that over the target.
    std::string name;
    for (int attempt = 0; attempt < 100 && m_named.empty(); ++attempt) {
      name = m_target + ".quillet-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
      const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) m_named = name;
      else if (errno != EEXIST) break;
    }
    if (m_named.empty()) {
      error = "新文件无法命名（" + ErrnoText(errno) + "）";
      return false;
    }
  }
  const auto checked = [&] {
    if (!lastCheck) return true;
    error = lastCheck();
    return error.empty();
  };
  if (!checked()) return false;
  if (backup != nullptr) {
    // A backup that was asked for stops everything when it cannot be made:
    // there must be a free name for it before anything is renamed.
    bool free = false;
    for (int n = 0; n < 10000 && !free; ++n) {
      struct stat st {};
      free = ::lstat(BackupCandidate(backup->path, n).c_str(), &st) != 0 && errno == ENOENT;
    }
    if (!free) {
      error = "备份文件写入失败（没有空闲的备份文件名）";
      return false;
    }
    if (::renameat2(AT_FDCWD, m_named.c_str(), AT_FDCWD, m_target.c_str(), RENAME_EXCHANGE) == 0) {
      // The new version is in place; the old file is under the private name.
      const std::string old = m_named;
      m_named.clear();
      ::close(m_fd);
      m_fd = -1;
      backup->made = RenameToFreeBackup(old, backup->path);
      (void)FsyncDirectory(m_dir);
      if (DirectoryOf(backup->made) != m_dir) (void)FsyncDirectory(DirectoryOf(backup->made));
      return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
      error = "新文件无法替换原文件（" + ErrnoText(errno) + "）";
      return false;
    }
    // No exchange on this file system: a complete copy, made before.
    std::string why;
    const std::optional<std::string> made = MakeBackup(backup->path, backup->fd, backup->size, false, why);
    if (!made) {
      error = "备份文件写入失败（" + why + "）";
      return false;
    }
    backup->made = *made;
    if (!checked()) {
      ::unlink(made->c_str());
      backup->made.clear();
      return false;
    }
  }
  if (::rename(m_named.c_str(), m_target.c_str()) != 0) {
    error = "新文件无法替换原文件（" + ErrnoText(errno) + "）";
    if (backup != nullptr && !backup->made.empty()) {
      ::unlink(backup->made.c_str());
      backup->made.clear();
    }
    return false;
  }
  m_named.clear();
  ::close(m_fd);
  m_fd = -1;
  // The new version is in place; flushing the directory makes the rename
  // itself last across a crash, where the file system allows it.
  (void)FsyncDirectory(m_dir);
  return true;
}

std::string CopyExtendedAttributes(int from, int to) {
  std::vector<char> names(4096);
  ssize_t n;
  while ((n = ::flistxattr(from, names.data(), names.size())) < 0 && errno == ERANGE) names.resize(names.size() * 4);
  if (n < 0) return errno == ENOTSUP ? std::string() : "（" + ErrnoText(errno) + "）";
  std::string failed;
  std::vector<char> value(4096);
  for (size_t at = 0; at < static_cast<size_t>(n); at += std::strlen(names.data() + at) + 1) {
    const char* name = names.data() + at;
    ssize_t v;
    while ((v = ::fgetxattr(from, name, value.data(), value.size())) < 0 && errno == ERANGE) value.resize(value.size() * 4);
    if (v < 0 || ::fsetxattr(to, name, value.data(), static_cast<size_t>(v), 0) != 0)
      failed += std::string(failed.empty() ? "" : "、") + name + "（" + ErrnoText(errno) + "）";
  }
  return failed;
}

bool CopyExtents(int from, int to, uint64_t size) { return CopyExtentsMoved(from, to, size, size, 0); }

bool CopyExtentsMoved(int from, int to, uint64_t size, uint64_t moveFrom, uint64_t moveBy) {
  return ForEachExtent(from, size, [&](uint64_t at, uint64_t n) {
    if (at < moveFrom) {
      const uint64_t below = n < moveFrom - at ? n : moveFrom - at;
      if (!CopyRange(from, to, at, below, 0)) return false;
      at += below;
      n -= below;
    }
    return n == 0 || CopyRange(from, to, at, n, moveBy);
  });
}

namespace {

// Reads exactly n bytes at `at`; false on an error or an early end.
bool ReadAll(int fd, uint8_t* p, size_t n, uint64_t at) {
  while (n > 0) {
    const ssize_t r = ::pread(fd, p, n, static_cast<off_t>(at));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      if (r == 0) errno = EIO;
      return false;
    }
    p += r;
    n -= static_cast<size_t>(r);
    at += static_cast<uint64_t>(r);
  }
  return true;
}

}  // namespace

std::optional<uint32_t> PeChecksum(int fd, uint64_t size) {
  // Holes read as zeros and add nothing to the sum; every extent starts on a
  // block boundary, so the 16-bit words of each begin at even offsets.
  uint64_t sum = 0;
  std::vector<uint8_t> buffer((1 << 20) + 1);
  const bool ok = ForEachExtent(fd, size, [&](uint64_t at, uint64_t n) {
    if (at % 2 != 0) return false;
    while (n > 0) {
      size_t got = n < (1u << 20) ? static_cast<size_t>(n) : (1u << 20);
      if (!ReadAll(fd, buffer.data(), got, at)) return false;
      at += got;
      n -= got;
      sum = PeChecksumAdd(sum, buffer.data(), got);
    }
    return true;
  });
  if (!ok) return std::nullopt;
  return PeChecksumFinish(sum, size);
}

std::string BackupCandidate(const std::string& path, int n) {
  const size_t slash = path.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  const std::string stem = dot == std::string::npos || dot < nameStart ? path + "." : path.substr(0, dot + 1);
  return n == 0 ? stem + "bak" : stem + std::to_string(n) + ".bak";
}

std::optional<std::string> MakeBackup(const std::string& path, int fd, uint64_t size, bool allowLink,
                                      std::string& error) {
  struct stat self {};
  if (::fstat(fd, &self) != 0) {
    error = ErrnoText(errno);
    return std::nullopt;
  }
  const std::string self_path = "/proc/self/fd/" + std::to_string(fd);
  int copyFd = -1;        // a complete copy, made once when linking is not possible
  std::string copyNamed;  // its private name, when it has one
  for (int n = 0; n < 10000; ++n) {
    const std::string name = BackupCandidate(path, n);
    struct stat st {};
    if (::lstat(name.c_str(), &st) == 0) continue;  // taken, or the file itself
    if (errno != ENOENT) {
      error = name + "：" + ErrnoText(errno);
      break;
    }
    if (allowLink && copyFd < 0) {
      if (::linkat(AT_FDCWD, self_path.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return name;
      if (errno == EEXIST) continue;
      if (errno != EXDEV && errno != EPERM && errno != EMLINK && errno != EOPNOTSUPP && errno != ENOENT) {
        error = name + "：" + ErrnoText(errno);
        break;
      }
    }
    if (copyFd < 0) {
      // A copy that gets its name only when whole: an unnamed file, or on
      // file systems without them a private name that is linked.
      copyFd = ::open(DirectoryOf(name).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
      if (copyFd < 0) {
        copyNamed = name + ".quillet-XXXXXX";
        copyFd = ::mkostemp(copyNamed.data(), O_CLOEXEC);
        if (copyFd < 0) copyNamed.clear();
      }
      if (copyFd < 0) {
        error = name + "：" + ErrnoText(errno);
        break;
      }
      if (!CopyExtents(fd, copyFd, size) || ::ftruncate(copyFd, static_cast<off_t>(size)) != 0 ||
          ::fchmod(copyFd, self.st_mode & 07777) != 0 || ::fsync(copyFd) != 0) {
        error = name + "：" + ErrnoText(errno);
        break;
      }
    }
    const std::string copyPath = copyNamed.empty() ? "/proc/self/fd/" + std::to_string(copyFd) : copyNamed;
    if (::linkat(AT_FDCWD, copyPath.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      ::close(copyFd);
      if (!copyNamed.empty()) ::unlink(copyNamed.c_str());
      FsyncDirectory(DirectoryOf(name));
      return name;
    }
    if (errno != EEXIST) {
      error = name + "：" + ErrnoText(errno);
      break;
    }
  }
  if (copyFd >= 0) ::close(copyFd);
  if (!copyNamed.empty()) ::unlink(copyNamed.c_str());
  if (error.empty()) error = "没有空闲的备份文件名";
  return std::nullopt;
}
