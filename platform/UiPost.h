// Hands work from any thread to the user-interface thread. Post() queues a
// call and wakes the event loop; the calls run there in the order posted.
// Destroying the object (on the user-interface thread) drops the calls not run
// yet; whoever posts must have stopped before that.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QObject;

class CUiPost {
 public:
  CUiPost();
  ~CUiPost();
  CUiPost(const CUiPost&) = delete;
  CUiPost& operator=(const CUiPost&) = delete;

  void Post(std::function<void()> call);

 private:
  void Drain();

  std::unique_ptr<QObject> m_receiver;
  std::mutex m_mutex;
  std::deque<std::function<void()>> m_calls;
};
