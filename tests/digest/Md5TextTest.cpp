// Md5Text on real files: the text's form, files that cannot be digested, and
// paths opened exactly as given.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "GoldenDigests.h"
#include "Md5.h"
#include "ScratchDir.h"

namespace {

class Md5TextGolden : public ScratchDir, public testing::WithParamInterface<GoldenDigest> {};

// Lower-case digits and a line feed, across padding and read-block boundaries.
TEST_P(Md5TextGolden, FileGivesDigestAndLineFeed) {
  const std::string path = Write("input.bin", GetParam().input);
  EXPECT_EQ(Md5Text(path), GetParam().hex + "\n");
}

INSTANTIATE_TEST_SUITE_P(Table, Md5TextGolden, testing::ValuesIn(GoldenDigests()),
                         [](const testing::TestParamInfo<GoldenDigest>& golden) { return golden.param.name; });

using Md5TextFile = ScratchDir;

TEST_F(Md5TextFile, WhatCannotBeOpenedGivesEmptyText) {
  EXPECT_EQ(Md5Text(m_dir + "/missing.exe"), "");
  EXPECT_EQ(Md5Text(m_dir), "") << "a directory";
  EXPECT_EQ(Md5Text(""), "");
}

// Special files give the empty text at once: a FIFO without a writer would
// block the open, /dev/zero never ends, a socket cannot be read as a file.
TEST_F(Md5TextFile, SpecialFilesGiveEmptyTextAtOnce) {
  const std::string fifo = m_dir + "/pipe.exe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string socketPath = m_dir + "/sock.exe";
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  for (const std::string& path : {fifo, socketPath, std::string("/dev/zero"), std::string("/dev/null")}) {
    EXPECT_EQ(Md5Text(path), "") << path;
    std::atomic<bool> stop{false};
    EXPECT_EQ(Md5Text(path, stop), "") << path;
  }
  ::close(s);
}

// A backslash is a file-name character here: the path names that very file,
// and no doubled form of it is opened instead.
TEST_F(Md5TextFile, BackslashIsPartOfTheFileName) {
  const std::string path = Write("\\\\server\\share\\abc.exe", "abc");
  ASSERT_TRUE(std::filesystem::is_regular_file(path));
  EXPECT_EQ(Md5Text(path), "900150983cd24fb0d6963f7d28e17f72\n");
  Write("C:\\\\dir\\\\abc.exe", "not this one");
  const std::string single = Write("C:\\dir\\abc.exe", "abc");
  EXPECT_EQ(Md5Text(single), "900150983cd24fb0d6963f7d28e17f72\n");
}

TEST_F(Md5TextFile, StoppableVariantGivesNothingOnceStopped) {
  const std::string path = Write("abc.bin", "abc");
  std::atomic<bool> stop{false};
  EXPECT_EQ(Md5Text(path, stop), "900150983cd24fb0d6963f7d28e17f72\n");
  stop = true;
  EXPECT_EQ(Md5Text(path, stop), std::nullopt);
}

}  // namespace
