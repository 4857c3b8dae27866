// Md5Text on real files: the text's form, files that cannot be digested, and
// paths opened exactly as given.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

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
