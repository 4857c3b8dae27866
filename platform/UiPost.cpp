#include "UiPost.h"

#include <QObject>

CUiPost::CUiPost() : m_receiver(std::make_unique<QObject>()) {}

CUiPost::~CUiPost() = default;

void CUiPost::Post(std::function<void()> call) {
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(std::move(call));
  }
  // The receiver lives on the user-interface thread; the wake-up is dropped
  // with it if it goes first.
  QMetaObject::invokeMethod(m_receiver.get(), [this] { Drain(); }, Qt::QueuedConnection);
}

void CUiPost::Drain() {
  std::deque<std::function<void()>> calls;
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    calls.swap(m_calls);
  }
  for (auto& call : calls) call();
}
