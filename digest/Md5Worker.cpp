// The digest worker thread: Md5Text of the path, upper-cased, reported once.
#include "Md5Worker.h"

#include <optional>
#include <system_error>
#include <utility>

#include "Md5.h"

Md5Worker::Md5Worker(std::string path, Callback onDone) {
  try {
    m_thread = std::thread(&Md5Worker::Run, this, std::move(path), std::move(onDone));
  } catch (const std::system_error&) {
    m_finished.store(true, std::memory_order_release);
  }
}

Md5Worker::~Md5Worker() {
  RequestStop();
  if (m_thread.joinable()) m_thread.join();
}

void Md5Worker::RequestStop() { m_stop.store(true, std::memory_order_relaxed); }

bool Md5Worker::Finished() const { return m_finished.load(std::memory_order_acquire); }

void Md5Worker::Run(std::string path, Callback onDone) {
  std::optional<std::string> text = Md5Text(path, m_stop);
  if (text && !m_stop.load(std::memory_order_relaxed)) {
    if (onDone) onDone(UpperHexDigits(std::move(*text)));
  }
  m_finished.store(true, std::memory_order_release);
}
