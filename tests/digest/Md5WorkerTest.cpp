// Md5Worker: what it reports and from where, and that stopping or destroying
// it ends the thread without a report.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "Md5Worker.h"
#include "ScratchDir.h"

namespace {

using namespace std::chrono_literals;

// Collects the callback's reports, whatever thread they come from.
class Reports {
 public:
  Md5Worker::Callback Callback() {
    return [this](std::string text) {
      std::lock_guard lock(m_mutex);
      m_texts.push_back(std::move(text));
      m_threads.push_back(std::this_thread::get_id());
      m_changed.notify_all();
    };
  }
  // Waits (generously; this is no speed check) for at least one report.
  bool WaitForOne() {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, 120s, [this] { return !m_texts.empty(); });
  }
  std::vector<std::string> Texts() {
    std::lock_guard lock(m_mutex);
    return m_texts;
  }
  std::vector<std::thread::id> Threads() {
    std::lock_guard lock(m_mutex);
    return m_threads;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::string> m_texts;
  std::vector<std::thread::id> m_threads;
};

class Md5WorkerTest : public ScratchDir {
 protected:
  // The worker is handed a descriptor of its own, as the main window hands it
  // a duplicate of the loader's; -1 for a path that cannot be opened.
  static int Open(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

  // A sparse file of 64 GiB: minutes of digest, so a worker that ignored its
  // stop would still be running long after the waits below give up.
  std::string LargeFile() {
    const std::string path = m_dir + "/large.bin";
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, off_t{64} << 30), 0);
    ::close(fd);
    return path;
  }
};

TEST_F(Md5WorkerTest, ReportsUpperCaseTextOnceFromItsOwnThread) {
  Reports reports;
  Md5Worker worker(Open(Write("abc.exe", "abc")), reports.Callback());
  ASSERT_TRUE(reports.WaitForOne());
  while (!worker.Finished()) std::this_thread::yield();
  EXPECT_EQ(reports.Texts(), std::vector<std::string>{"900150983CD24FB0D6963F7D28E17F72\n"});
  EXPECT_NE(reports.Threads().at(0), std::this_thread::get_id());
}

TEST_F(Md5WorkerTest, UnopenableFileIsReportedAsEmptyText) {
  Reports reports;
  Md5Worker worker(Open(m_dir + "/missing.exe"), reports.Callback());
  ASSERT_TRUE(reports.WaitForOne());
  EXPECT_EQ(reports.Texts(), std::vector<std::string>{""});
}

TEST_F(Md5WorkerTest, StopEndsTheThreadWithoutReport) {
  Reports reports;
  Md5Worker worker(Open(LargeFile()), reports.Callback());
  std::this_thread::sleep_for(20ms);  // let it get into the file
  worker.RequestStop();
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!worker.Finished() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(worker.Finished());
  EXPECT_TRUE(reports.Texts().empty());
}

TEST_F(Md5WorkerTest, DestructorStopsARunningDigestWithoutReport) {
  Reports reports;
  { Md5Worker worker(Open(LargeFile()), reports.Callback()); }
  EXPECT_TRUE(reports.Texts().empty());
}

// The digest is of the file that was opened, also when the path names
// another file by the time the worker reads.
TEST_F(Md5WorkerTest, DigestsTheOpenFileNotWhatThePathNamesLater) {
  Reports reports;
  const std::string path = Write("app.exe", "abc");
  const int fd = Open(path);
  ASSERT_EQ(::rename(Write("other.exe", "something else").c_str(), path.c_str()), 0);
  Md5Worker worker(fd, reports.Callback());
  ASSERT_TRUE(reports.WaitForOne());
  EXPECT_EQ(reports.Texts(), std::vector<std::string>{"900150983CD24FB0D6963F7D28E17F72\n"});
}

// The destructor joins: a callback already running has returned before the
// destructor does, so nothing it uses can be gone from under it.
TEST_F(Md5WorkerTest, DestructorWaitsForARunningCallback) {
  std::atomic<bool> entered{false};
  std::atomic<bool> left{false};
  auto worker = std::make_unique<Md5Worker>(Open(Write("abc.exe", "abc")), [&](std::string) {
    entered = true;
    std::this_thread::sleep_for(100ms);
    left = true;
  });
  while (!entered) std::this_thread::yield();
  worker.reset();
  EXPECT_TRUE(left);
}

}  // namespace
