#include "edit/FileHold.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "edit/FileReplace.h"

namespace {

constexpr const char* kChanged = "文件在载入后已被改动或替换，请重新载入";
constexpr const char* kChangedAtExchange = "在换入新版本的一刻发现文件已被改动或替换";
// What counts as a change of the held file: its bytes (writes, truncation),
// its attributes and links, its removal.
constexpr uint32_t kChangeEvents = IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF;

}  // namespace

bool SameFileUnchanged(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

FileHold::~FileHold() {
  if (m_watch >= 0) ::close(m_watch);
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
  // Watched from before the comparison below: a write that the modification
  // time cannot show (timestamps are coarser than the time an insertion
  // takes) is still seen. Without a watch (the user's inotify instances used
  // up), the comparisons of size and time are all there is.
  m_watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (m_watch >= 0) {
    const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
    if (::inotify_add_watch(m_watch, self.c_str(), kChangeEvents) < 0) {
      ::close(m_watch);
      m_watch = -1;
    }
  }
  if (::fstat(m_fd, &m_held) != 0) return "无法读取文件信息（" + ErrnoText(errno) + "）";
  if (!SameFileUnchanged(m_held, loaded)) return Changed();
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

bool FileHold::Written() const {
  if (m_watch < 0 || m_written) return m_written;
  alignas(inotify_event) char events[4096];
  for (;;) {
    const ssize_t n = ::read(m_watch, events, sizeof events);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EAGAIN: nothing more has happened
    for (ssize_t at = 0; at < n;) {
      inotify_event event;
      std::memcpy(&event, events + at, sizeof event);
      // A lost event or a watch the kernel ended may have hidden a change.
      if (event.mask & (kChangeEvents | IN_Q_OVERFLOW | IN_IGNORED)) m_written = true;
      at += static_cast<ssize_t>(sizeof event + event.len);
    }
  }
  return m_written;
}

std::string FileHold::StillTheFile() const {
  struct stat now {};
  if (::stat(m_path.c_str(), &now) != 0 || !SameFileUnchanged(now, m_loaded) || Written()) return Changed();
  return {};
}

std::string FileHold::CameOut(const std::string& name) const {
  struct stat now {};
  if (::lstat(name.c_str(), &now) == 0 && SameFileUnchanged(now, m_loaded) && now.st_nlink == 1 && !Written())
    return {};
  m_changed = true;
  return kChangedAtExchange;
}
