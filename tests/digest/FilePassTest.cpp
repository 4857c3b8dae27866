// The one pass over a file: every byte to every sink once, in order; holes
// given as zeros without being read; and a file that is no longer what was
// opened (shortened, grown, written to in place, replaced) never taken for a
// whole pass.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "DigestSinks.h"
#include "FilePass.h"
#include "GoldenDigests.h"
#include "ScratchDir.h"

namespace {

// Keeps what it is given, and checks that the pieces follow each other.
class Recorder final : public ByteSink {
 public:
  void Take(uint64_t at, std::span<const uint8_t> bytes) override {
    EXPECT_EQ(at, bytes_.size());
    bytes_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (onFirst && !bytes.empty()) std::exchange(onFirst, {})();
  }
  void TakeZeros(uint64_t at, uint64_t count) override {
    EXPECT_EQ(at, bytes_.size());
    zeros += count;
    bytes_.append(count, '\0');
  }
  std::string bytes_;
  uint64_t zeros = 0;                // bytes given as a hole's zeros
  std::function<void()> onFirst;     // done when the first bytes arrive
};

class FilePassTest : public ScratchDir {
 protected:
  static int Open(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); }
  static FileIdentity IdentityOf(int fd) {
    struct stat st {};
    EXPECT_EQ(::fstat(fd, &st), 0);
    return FileIdentity::Of(st);
  }
  // A file whose modification time lies in the past, so that any write
  // moves it whatever the clock's resolution.
  std::string Old(const std::string& name, const std::string& bytes) {
    const std::string path = Write(name, bytes);
    const struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), past, 0), 0);
    return path;
  }
};

TEST_F(FilePassTest, EverySinkTakesEveryByteOnceInOrder) {
  // Sizes around the pass's read block (256 KiB) and MD5's 64-byte blocks.
  for (const size_t size : {size_t{0}, size_t{1}, size_t{63}, size_t{262143}, size_t{262144}, size_t{600001}}) {
    SCOPED_TRACE(size);
    const std::string bytes = Pattern(size);
    const int fd = Open(Write("f", bytes));
    Recorder a, b;
    Md5Sink md5;
    ByteSink* sinks[] = {&a, &md5, &b};
    PassOptions options;
    options.expected = IdentityOf(fd);
    EXPECT_TRUE(PassOverFile(fd, sinks, options).Whole());
    ::close(fd);
    EXPECT_EQ(a.bytes_, bytes);
    EXPECT_EQ(b.bytes_, bytes);
    EXPECT_EQ(md5.Hex(), Md5Hex(Md5Of(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))));
  }
}

TEST_F(FilePassTest, HolesAreZerosThatAreNotRead) {
  const std::string path = m_dir + "/sparse.bin";
  const int out = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  ASSERT_GE(out, 0);
  ASSERT_EQ(::pwrite(out, "MZ", 2, 0), 2);
  ASSERT_EQ(::pwrite(out, "end", 3, 3 << 20), 3);
  ::close(out);
  const int fd = Open(path);
  // The hole as the loader lists it; bytes that the list calls a hole are
  // given as zeros, so a list over data shows that they are not read.
  const HoleList holes = {{4096, 3 << 20}};
  const HoleList wrong = {{0, 4096}};
  std::string expected(uint64_t{3} << 20, '\0');
  expected.replace(0, 2, "MZ");
  expected += "end";
  for (const HoleList* list : {&holes, &wrong}) {
    Recorder r;
    Md5Sink md5;
    ByteSink* sinks[] = {&r, &md5};
    PassOptions options;
    options.holes = *list;
    ASSERT_TRUE(PassOverFile(fd, sinks, options).Whole());
    EXPECT_EQ(r.zeros, (*list)[0].second - (*list)[0].first);
    if (list == &holes) {
      EXPECT_EQ(r.bytes_, expected);
      EXPECT_EQ(md5.Hex(), Md5Hex(Md5Of(std::span(reinterpret_cast<const uint8_t*>(expected.data()), expected.size()))));
    } else {
      EXPECT_EQ(r.bytes_.substr(0, 2), std::string(2, '\0'));  // "MZ" was never read
    }
  }
  ::close(fd);
}

// The file as it was opened, or kChanged: what a pass gives is never a mix
// of two versions, nor of another length.
TEST_F(FilePassTest, AFileThatIsNoLongerWhatWasOpenedEndsThePass) {
  const std::string bytes = Pattern(700000);
  const struct {
    const char* what;
    std::function<void(const std::string& path)> change;  // done when the first bytes arrive
  } cases[] = {
      {"shortened", [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 300000), 0); }},
      {"emptied", [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 0), 0); }},
      {"grown", [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 800000), 0); }},
      {"written to in place",
       [](const std::string& p) {
         const int w = ::open(p.c_str(), O_WRONLY);
         ASSERT_EQ(::pwrite(w, "XYZ", 3, 500000), 3);
         ::close(w);
       }},
      // Another file renamed over it: the open file keeps its bytes, but its
      // attributes change too (one link less), and a pass cannot tell that
      // apart from a write.
      {"replaced", [this](const std::string& p) { ASSERT_EQ(::rename(Write("other", "x").c_str(), p.c_str()), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Old("f", bytes);
    const int fd = Open(path);
    Recorder r;
    r.onFirst = [&] { c.change(path); };
    ByteSink* sinks[] = {&r};
    PassOptions options;
    options.expected = IdentityOf(fd);
    const PassOutcome outcome = PassOverFile(fd, sinks, options);
    ::close(fd);
    EXPECT_EQ(outcome.end, PassOutcome::kChanged);
    EXPECT_EQ(outcome.Why(), kFileChangedText);
  }
  // Changed between the opening and the pass: nothing is read at all.
  const std::string path = Old("g", bytes);
  const int fd = Open(path);
  PassOptions options;
  options.expected = IdentityOf(fd);
  ASSERT_EQ(::truncate(path.c_str(), 10), 0);
  Recorder r;
  ByteSink* sinks[] = {&r};
  EXPECT_EQ(PassOverFile(fd, sinks, options).end, PassOutcome::kChanged);
  EXPECT_TRUE(r.bytes_.empty());
  ::close(fd);
}

TEST_F(FilePassTest, WithoutAnExpectedFileAFileIsReadToItsEnd) {
  const std::string path = Write("f", Pattern(300000));
  const int fd = Open(path);
  Recorder r;
  r.onFirst = [&] { ASSERT_EQ(::truncate(path.c_str(), 400000), 0); };
  ByteSink* sinks[] = {&r};
  EXPECT_TRUE(PassOverFile(fd, sinks).Whole());
  EXPECT_EQ(r.bytes_.size(), 400000u);
  ::close(fd);
}

TEST_F(FilePassTest, WhatIsNotARegularFileAndAStop) {
  ASSERT_EQ(::mkfifo((m_dir + "/pipe").c_str(), 0600), 0);
  for (const std::string& path : {m_dir, m_dir + "/pipe", std::string("/dev/zero")}) {
    const int fd = Open(path);
    ASSERT_GE(fd, 0) << path;
    Recorder r;
    ByteSink* sinks[] = {&r};
    const PassOutcome outcome = PassOverFile(fd, sinks);
    ::close(fd);
    EXPECT_EQ(outcome.end, PassOutcome::kNotRegular) << path;
    EXPECT_EQ(outcome.Why(), path == m_dir ? "is a directory" : "not a regular file");
  }
  Recorder r;
  ByteSink* sinks[] = {&r};
  EXPECT_EQ(PassOverFile(-1, sinks).end, PassOutcome::kReadError);
  const std::atomic<bool> stopped{true};
  const int fd = Open(Write("a", "abc"));
  PassOptions options;
  options.stop = &stopped;
  EXPECT_EQ(PassOverFile(fd, sinks, options).end, PassOutcome::kStopped);
  EXPECT_TRUE(r.bytes_.empty());
  ::close(fd);
}

}  // namespace
