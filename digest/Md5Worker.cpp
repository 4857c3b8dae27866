// The digest worker thread: the digest text of one open file, upper-cased,
// reported once.
#include "Md5Worker.h"

#include <unistd.h>

#include <optional>
#include <system_error>
#include <utility>

#include "Md5.h"

Md5Worker::Md5Worker(int fd, Callback onDone) {
  try {
    m_thread = std::thread(&Md5Worker::Run, this, fd, std::move(onDone));
  } catch (const std::system_error&) {
    if (fd >= 0) ::close(fd);
    m_finished.store(true, std::memory_order_release);
  }
}

Md5Worker::~Md5Worker() {
  RequestStop();
  if (m_thread.joinable()) m_thread.join();
}

void Md5Worker::RequestStop() { m_stop.store(true, std::memory_order_relaxed); }

bool Md5Worker::Finished() const { return m_finished.load(std::memory_order_acquire); }

void Md5Worker::Run(int fd, Callback onDone) {
  std::optional<std::string> text = fd >= 0 ? Md5TextOf(fd, m_stop) : std::optional<std::string>(std::string());
  if (fd >= 0) ::close(fd);
  if (text && !m_stop.load(std::memory_order_relaxed)) {
    if (onDone) onDone(UpperHexDigits(std::move(*text)));
  }
  m_finished.store(true, std::memory_order_release);
}
