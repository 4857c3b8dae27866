// The loader's digest text.
#include <gtest/gtest.h>

#include "PeBuilder.h"
#include "format/PeFile.h"

// Both accessors give the digest of "abc" in upper-case hex with a line feed; after loading a
// missing file both give empty text.
TEST(PeFileDigest, UpperCaseWithLineFeedAndKept) {
  TempDir dir;
  CPeFile f;
  f.Load(dir.Write("abc.txt", {'a', 'b', 'c'}));
  EXPECT_EQ(f.GetMd5(), "900150983CD24FB0D6963F7D28E17F72\n");
  EXPECT_EQ(f.Md5(), "900150983CD24FB0D6963F7D28E17F72\n");
  f.Close();
  f.Load(dir.File("missing.exe"));
  EXPECT_EQ(f.GetMd5(), "");
  EXPECT_EQ(f.Md5(), "");
}
