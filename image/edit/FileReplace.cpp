#include "edit/FileReplace.h"

#include "edit/PrivateNames.h"
#include "format/PeChecksum.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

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

// Errors that say a file system has no such call or flag, rather than that
// the call failed.
bool Unsupported(int err) { return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP; }

// Whether `path` names the file `st` describes (not followed).
bool Names(const std::string& path, const struct stat& st) {
  struct stat now {};
  return ::lstat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino;
}

bool FreeBackupName(const std::string& path) {
  for (int n = 0; n < 10000; ++n) {
    struct stat st {};
    if (::lstat(BackupCandidate(path, n).c_str(), &st) != 0 && errno == ENOENT) return true;
  }
  return false;
}

void At(ReplaceInstant instant) {
  if (ReplacementSeamsForTests().at) ReplacementSeamsForTests().at(instant);
}

}  // namespace

ReplacementSeams& ReplacementSeamsForTests() {
  static ReplacementSeams seams;
  return seams;
}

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

bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (!Unsupported(errno)) return false;
  // No such rename here: a link, which cannot replace anything, then the old name goes.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

std::string RenameToFreeBackup(const std::string& from, const std::string& path) {
  for (int n = 0; n < 10000; ++n) {
    const std::string name = BackupCandidate(path, n);
    if (RenameNoReplace(from, name)) {
      if (DirectoryOf(name) != DirectoryOf(from)) (void)FsyncDirectory(DirectoryOf(name));
      return name;
    }
    if (errno != EEXIST) break;
  }
  return from;
}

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
  // Removed while still locked, and only when the name still leads to it.
  if (!m_named.empty() && Names(m_named, m_new)) ::unlink(m_named.c_str());
  if (m_fd >= 0) ::close(m_fd);
}

bool ReplacementFile::Open(const std::string& target, const struct stat& like, BackupOfOld* backup,
                           std::string& error) {
  m_target = target;
  m_dir = DirectoryOf(target);
  m_backup = backup;
  const ReplacementSeams& seams = ReplacementSeamsForTests();
  m_fd = seams.withoutUnnamedFiles ? -1 : ::open(m_dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
    error = "新文件无法加锁（" + ErrnoText(errno) + "）";
    return false;
  }
  if (m_fd < 0 && (seams.withoutUnnamedFiles || errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ||
                   errno == ENOENT))
    m_fd = CreatePrivateFile(target, like.st_ino, backup != nullptr, m_named);  // no unnamed files here
  if (m_fd < 0 || ::fstat(m_fd, &m_new) != 0) {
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
  m_old = like;
  return true;
}

bool ReplacementFile::Replace(const ReplaceChecks& checks, std::string& error) {
  if (::fsync(m_fd) != 0) {
    error = "新文件无法写入磁盘（" + ErrnoText(errno) + "）";
    return false;
  }
  if (m_named.empty()) {
    // The last step but one: the unnamed file gets its private name.
    const std::string name = PrivateName(m_target, m_new.st_ino, m_old.st_ino, m_backup != nullptr);
    const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      error = "新文件无法命名（" + ErrnoText(errno) + "）";
      return false;
    }
    m_named = name;
  }
  if (checks.stillTheFile) {
    error = checks.stillTheFile();
    if (!error.empty()) return false;
  }
  // A backup that was asked for stops everything when it cannot be made:
  // there must be a free name for it before anything is renamed.
  if (m_backup != nullptr && !FreeBackupName(m_backup->path)) {
    error = "备份文件写入失败（没有空闲的备份文件名）";
    return false;
  }
  At(ReplaceInstant::kBeforeExchange);
  if (!ReplacementSeamsForTests().withoutExchange &&
      ::renameat2(AT_FDCWD, m_named.c_str(), AT_FDCWD, m_target.c_str(), RENAME_EXCHANGE) == 0)
    return Exchanged(checks, error);
  if (!ReplacementSeamsForTests().withoutExchange && !Unsupported(errno)) {
    error = "新文件无法替换原文件（" + ErrnoText(errno) + "）";
    return false;
  }
  return Renamed(checks, error);
}

bool ReplacementFile::Exchanged(const ReplaceChecks& checks, std::string& error) {
  // The new version is at the target; the private name holds what was there.
  error = checks.cameOut ? checks.cameOut(m_named) : std::string();
  if (!error.empty()) {
    // Not the file that was read, or changed since: it goes back.
    if (::renameat2(AT_FDCWD, m_named.c_str(), AT_FDCWD, m_target.c_str(), RENAME_EXCHANGE) != 0) {
      m_targetUnchanged = false;
      error += "，而新版本无法撤回（" + ErrnoText(errno) + "）：新版本现在是 " + m_target + "，原在该处的文件现名为 " +
               m_named + "，请重新载入";
      m_named.clear();  // not ours: it stays
      return false;
    }
    error += "，新版本已撤回";
    if (!Names(m_named, m_new)) {
      // Something else took the target's place meanwhile, and came back out.
      error += "（另一个文件现名为 " + m_named + "）";
      m_named.clear();
    }
    error += "，请重新载入";
    return false;
  }
  At(ReplaceInstant::kAfterExchange);
  // The old file, which is the one read: removed, or renamed to the backup.
  // The new file stays locked until then, so that no other insertion of it
  // takes the old one for a leftover.
  const std::string old = m_named;
  m_named.clear();
  if (m_backup != nullptr) m_backup->made = RenameToFreeBackup(old, m_backup->path);
  else ::unlink(old.c_str());
  (void)FsyncDirectory(m_dir);
  ::close(m_fd);
  m_fd = -1;
  return true;
}

bool ReplacementFile::Renamed(const ReplaceChecks& checks, std::string& error) {
  if (m_backup != nullptr) {
    // A complete copy, made before; the target is checked again after it.
    std::string why;
    const std::optional<std::string> made = MakeBackup(m_backup->path, m_backup->fd, m_backup->size, false, why);
    if (!made) {
      error = "备份文件写入失败（" + why + "）";
      return false;
    }
    m_backup->made = *made;
    error = checks.stillTheFile ? checks.stillTheFile() : std::string();
    if (!error.empty()) {
      ::unlink(made->c_str());
      m_backup->made.clear();
      return false;
    }
  }
  if (::rename(m_named.c_str(), m_target.c_str()) != 0) {
    error = "新文件无法替换原文件（" + ErrnoText(errno) + "）";
    if (m_backup != nullptr && !m_backup->made.empty()) {
      ::unlink(m_backup->made.c_str());
      m_backup->made.clear();
    }
    return false;
  }
  m_named.clear();
  (void)FsyncDirectory(m_dir);
  ::close(m_fd);
  m_fd = -1;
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
      if (!ReplacementSeamsForTests().withoutUnnamedFiles)
        copyFd = ::open(DirectoryOf(name).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
      if (copyFd < 0) {
        copyFd = CreatePrivateFile(path, self.st_ino, false, copyNamed);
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
    // Under its name in one step, which never replaces anything.
    const std::string unnamed = "/proc/self/fd/" + std::to_string(copyFd);
    const bool placed = copyNamed.empty()
                            ? ::linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0
                            : RenameNoReplace(copyNamed, name);
    if (placed) {
      ::close(copyFd);
      FsyncDirectory(DirectoryOf(name));
      return name;
    }
    if (errno != EEXIST) {
      error = name + "：" + ErrnoText(errno);
      break;
    }
  }
  if (!copyNamed.empty()) ::unlink(copyNamed.c_str());
  if (copyFd >= 0) ::close(copyFd);
  if (error.empty()) error = "没有空闲的备份文件名";
  return std::nullopt;
}
