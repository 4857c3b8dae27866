#include "edit/FileHold.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "edit/FileReplace.h"

namespace {

constexpr const char* kChanged = "文件在载入后已被改动或替换，请重新载入";

}  // namespace

bool SameFileUnchanged(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

FileHold::~FileHold() {
  if (m_fd >= 0) ::close(m_fd);  // releases the lock
}

std::string FileHold::Take(const std::string& path, const struct stat& loaded) {
  m_path = path;
  m_loaded = loaded;
  m_fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (m_fd < 0) {
    const int err = errno;
    if (err == ENOENT) return Changed();
    if (err == EACCES || err == EPERM || err == EROFS || err == ETXTBSY)
      return "文件是只读的（" + ErrnoText(err) + "）";
    return "文件不能以写方式打开（" + ErrnoText(err) + "）";
  }
  struct stat now {};
  if (::fstat(m_fd, &now) != 0) return "无法读取文件信息（" + ErrnoText(errno) + "）";
  if (!SameFileUnchanged(now, loaded)) return Changed();
  // Not waiting: another insertion of this file is under way, and when it
  // ends the file will not be the one that was read here anyway.
  if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return "另一个程序正在修改这个文件";
    return "文件无法加锁（" + ErrnoText(errno) + "）";
  }
  return StillTheFile();
}

std::string FileHold::Changed() const {
  m_changed = true;
  return kChanged;
}

std::string FileHold::StillTheFile() const {
  struct stat now {};
  if (::stat(m_path.c_str(), &now) != 0 || !SameFileUnchanged(now, m_loaded)) return Changed();
  return {};
}
