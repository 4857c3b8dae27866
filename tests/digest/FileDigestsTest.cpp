// Both digests of a file in one pass: known values (FIPS 180-2's and RFC
// 1321's), what is not a regular file, a stop, and the progress on the way.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "FileDigests.h"
#include "Md5Worker.h"
#include "ScratchDir.h"

namespace {

using namespace std::chrono_literals;

class FileDigestsTest : public ScratchDir {
 protected:
  // O_NONBLOCK lets the FIFO below be opened for reading without waiting for a writer.
  static int Open(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); }
  // This is passed as DigestFileOf's flag: false lets a digest finish, while true, as in stopped
  // below, makes it give no result.
  const std::atomic<bool> m_running{false};
};

TEST_F(FileDigestsTest, KnownFilesGiveBothDigests) {
  std::string mib;
  // 4096 runs of the byte values 0 to 255 make 1 MiB.
  for (int i = 0; i < 4096; ++i)
    for (int b = 0; b < 256; ++b) mib.push_back(static_cast<char>(b));
  const struct {
    std::string bytes, md5, sha256;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      // Several reads, the last one partial.
      {mib + "abc", "0b09a41e2aed32cbd3d154b55cd239c0", "0d2feaf7c8f59d7a01339f07fb7f0c47b68ab449b0cb78864d42b7718254ccf4"},
      {mib, "c35cc7d8d91728a0cb052831bc4ef372", "fbbab289f7f94b25736c58be46a994c441fd02552cc6022352e3d86d2fab7c83"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each case writes its own file, f0 to f4.
    const int fd = Open(Write("f" + std::to_string(n++), c.bytes));
    ASSERT_GE(fd, 0);
    const auto texts = DigestFileOf(fd, m_running);
    ::close(fd);
    ASSERT_TRUE(texts);
    // The MD5 text ends in a line feed; the SHA-256 text does not.
    EXPECT_EQ(texts->md5, c.md5 + "\n") << c.bytes.size();
    EXPECT_EQ(texts->sha256, c.sha256) << c.bytes.size();
  }
}

TEST_F(FileDigestsTest, NoDigestOfWhatIsNotARegularFileNorAfterAStop) {
  ASSERT_EQ(::mkfifo((m_dir + "/pipe").c_str(), 0600), 0);
  // A directory, a FIFO and a character device each open, but their result holds two empty texts
  // rather than no result.
  for (const std::string& path : {m_dir, m_dir + "/pipe", std::string("/dev/zero")}) {
    const int fd = Open(path);
    ASSERT_GE(fd, 0) << path;
    const auto texts = DigestFileOf(fd, m_running);
    ::close(fd);
    ASSERT_TRUE(texts) << path;
    EXPECT_EQ(texts->md5, "") << path;
    EXPECT_EQ(texts->sha256, "") << path;
  }
  const std::atomic<bool> stopped{true};
  const int fd = Open(Write("a", "abc"));
  // With the flag already true there is no result at all, unlike the empty texts above.
  EXPECT_FALSE(DigestFileOf(fd, stopped));
  ::close(fd);
}

TEST_F(FileDigestsTest, ProgressRisesBelowAHundredAndOnlyAfterTheInterval) {
  const std::string path = m_dir + "/sparse.bin";
  const int out = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  ASSERT_GE(out, 0);
  // The file is 64 MiB of zeros, all one hole, so the pass takes many steps.
  ASSERT_EQ(::ftruncate(out, off_t{64} << 20), 0);
  ::close(out);
  const int fd = Open(path);
  std::vector<int> heard;
  // A zero interval lets every step report.
  ASSERT_TRUE(DigestFileOf(fd, m_running, [&](int p) { heard.push_back(p); }, 0s));
  ASSERT_FALSE(heard.empty());
  for (size_t i = 0; i < heard.size(); ++i) {
    EXPECT_GE(heard[i], 0);
    EXPECT_LE(heard[i], 99);
    if (i > 0) {
      // Values strictly rise, so none repeats, and 100 is never reported on the way.
      EXPECT_GT(heard[i], heard[i - 1]);
    }
  }
  // The last report comes near the end.
  EXPECT_GE(heard.back(), 90);
  // A digest quicker than the interval says nothing on the way.
  heard.clear();
  // An hour is longer than the whole pass, so the callback is never called.
  ASSERT_TRUE(DigestFileOf(fd, m_running, [&](int p) { heard.push_back(p); }, 1h));
  EXPECT_TRUE(heard.empty());
  ::close(fd);
}

// The worker started with a progress callback reports both digests, upper-cased.
TEST_F(FileDigestsTest, WorkerReportsBothDigestsInUpperCase) {
  std::mutex mutex;
  std::condition_variable done;
  std::optional<FileDigestTexts> report;
  Md5Worker worker(
      Open(Write("abc.exe", "abc")),
      [&](FileDigestTexts texts) {
        std::lock_guard lock(mutex);
        report = std::move(texts);
        done.notify_all();
      },
      [](int) {});
  std::unique_lock lock(mutex);
  // Waits up to 60 s. The callback sets report under the mutex, and the predicate guards against
  // spurious wakeups.
  ASSERT_TRUE(done.wait_for(lock, 60s, [&] { return report.has_value(); }));
  // Upper case keeps the MD5 text's trailing line feed.
  EXPECT_EQ(report->md5, "900150983CD24FB0D6963F7D28E17F72\n");
  EXPECT_EQ(report->sha256, "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
}

}  // namespace
