// quillet-dump --strings: the lines (offset, RVA, place, encoding, text),
// --min and --encoding, the JSON member against the schema, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "PeBuilder.h"
#include "RunProgram.h"
#include "SchemaCheck.h"

using nlohmann::json;

namespace {

ProgramRun Dump(const std::vector<std::string>& args) { return RunProgram(QUILLET_DUMP, args); }

// ThreeSectionSpec with a string in the headers, one at the end of .text, a
// UTF-16LE one at an odd offset of .data with a tab, and one in the overlay
// that runs to the end of the file.
std::vector<uint8_t> StringsImage() {
  PeSpec spec = ThreeSectionSpec();
  spec.fileSize = 0xB00;
  spec.patch = [](std::vector<uint8_t>& b) {
    const auto put = [&](size_t at, std::string_view s) { std::copy(s.begin(), s.end(), b.begin() + long(at)); };
    put(0x300, "HEAD");
    put(0x5FA, "TAIL!!");
    put(0x801, std::string("W\0\t\0d\0e\0", 8));
    put(0xAFD, "END");
  };
  return BuildPe(spec);
}

}  // namespace

TEST(StringsDump, LinesWithPlacesAndOptions) {
  TempDir dir;
  const std::string path = dir.Write("s.exe", StringsImage());
  const ProgramRun r = Dump({path, "--strings", "--min", "3"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Everything from the headers' own fields is in the output too: check the lines we placed.
  const std::vector<std::string> lines = Lines(r.out);
  const auto has = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has("00000300\t00000300\t[headers]\tascii\tHEAD")) << r.out;
  EXPECT_TRUE(has("000005FA\t000011FA\t.text\tascii\tTAIL!!")) << r.out;
  EXPECT_TRUE(has("00000801\t00003001\t.data\tutf16le\tW\\x09de")) << r.out;
  EXPECT_TRUE(has("00000AFD\t\t[overlay]\tascii\tEND")) << r.out;
  // --min 4 drops the overlay's three; --encoding keeps one kind.
  EXPECT_EQ(Dump({path, "--strings"}).out.find("\tEND\n"), std::string::npos);
  const ProgramRun wide = Dump({path, "--strings", "--encoding", "utf16le"});
  EXPECT_EQ(wide.out, "00000801\t00003001\t.data\tutf16le\tW\\x09de\n");
  EXPECT_EQ(Dump({path, "--encoding", "ascii", "--strings"}).out.find("utf16le"), std::string::npos);
}

TEST(StringsDump, Refusals) {
  TempDir dir;
  const std::string path = dir.Write("s.exe", StringsImage());
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {path, "--min", "3"}, {path, "--strings", "--min", "0"}, {path, "--strings", "--min", "x"},
           {path, "--strings", "--encoding", "utf8"}, {path, "--strings", "--strings"},
           {path, path, "--strings"}, {"--json-pages", path, "--strings"}, {path, "--strings", "--rva", "1000"},
           {path, "--strings", "--disasm", "entry"}, {path, "--strings", "--hash", "md5"}}) {
    EXPECT_EQ(Dump(args).status, 2) << args[1] << " " << args[2];
  }
  const ProgramRun missing = Dump({dir.File("none.exe"), "--strings"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
}

TEST(StringsDump, JsonMemberFollowsTheSchema) {
  TempDir dir;
  const std::string path = dir.Write("s.exe", StringsImage());
  const ProgramRun plain = Dump({"--json", path});
  EXPECT_FALSE(json::parse(plain.out).contains("strings"));
  const ProgramRun r = Dump({"--json", path, "--strings", "--min", "3"});
  EXPECT_EQ(r.status, 0) << r.err;
  const json j = json::parse(r.out);
  json usual = j;
  usual.erase("strings");
  EXPECT_EQ(usual, json::parse(plain.out));
  std::vector<json> placed;
  for (const json& s : j["strings"])
    if (s["offset"] == 0x300 || s["offset"] == 0x801 || s["offset"] == 0xAFD) placed.push_back(s);
  ASSERT_EQ(placed.size(), 3u) << j["strings"].dump();
  EXPECT_EQ(placed[0], json::parse(R"({"offset":768,"rva":768,"section":"[headers]","encoding":"ascii","text":"HEAD"})"));
  EXPECT_EQ(placed[1], json::parse(R"({"offset":2049,"rva":12289,"section":".data","encoding":"utf16le","text":"W\tde"})"));
  EXPECT_EQ(placed[2], json::parse(R"({"offset":2813,"rva":null,"section":"[overlay]","encoding":"ascii","text":"END"})"));
  // A file that is no image has strings too, without places.
  const std::string note = dir.Write("note.txt", std::vector<uint8_t>{'n', 'o', 't', 'e', 's'});
  const ProgramRun text = Dump({"--json", note, "--strings"});
  EXPECT_EQ(json::parse(text.out)["strings"],
            json::parse(R"([{"offset":0,"rva":null,"section":"","encoding":"ascii","text":"notes"}])"));
  ExpectValidJson(r.out + text.out);
}
