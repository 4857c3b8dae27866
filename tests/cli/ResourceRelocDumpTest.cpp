// quillet-dump on the resource directory and the relocation table: the JSON
// for scripts, the pages' text and cells, a resource's bytes as a hex dump,
// and the group icons written out as files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "walk/IconFile.h"
#include "PeBuilder.h"
#include "format/PeFile.h"
#include "format/PeParser.h"
#include "walk/ResourceWalk.h"
#include "RunProgram.h"
#include "SchemaCheck.h"

namespace {

using nlohmann::json;

// Runs the dump with the given arguments and returns its status and output without checking them.
ProgramRun Dump(const std::vector<std::string>& args) { return RunProgram(QUILLET_DUMP, args); }

// A relocation entry word: the type in the top 4 bits and the page offset in the low 12, so E(3,
// 0x010) is 0x3010. The offset must stay below 0x1000, or it spills into the type.
constexpr uint16_t E(unsigned type, unsigned offset) { return static_cast<uint16_t>(type << 12 | offset); }

// The characters of s as bytes, with no terminator.
std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// The object representation of v, sizeof v bytes, as a byte vector.
template <class T>
std::vector<uint8_t> Raw(const T& v) {
  std::vector<uint8_t> b;
  PutBytes(b, 0, &v, sizeof v);
  return b;
}

// A group icon naming icons 1 and 2.
std::vector<uint8_t> Group() {
  // Reserved 0, type 1 for icons, two entries: a 16×16 image of 32 bits per pixel stored as icon
  // 1, and a 32×32 image of 16 colours, 4 bits per pixel, stored as icon 2.
  std::vector<uint8_t> g = Raw(GRPICONDIR{0, 1, 2});
  for (const GRPICONDIRENTRY& e : {GRPICONDIRENTRY{16, 16, 0, 0, 1, 32, 0x68, 1}, GRPICONDIRENTRY{32, 32, 16, 0, 1, 4, 0x88, 2}}) {
    const auto raw = Raw(e);
    g.insert(g.end(), raw.begin(), raw.end());
  }
  return g;
}

// A cursor image: the hotspot, then the DIB; and a group cursor naming it.
std::vector<uint8_t> Cursor() {
  // Two little-endian words, 3 and 4, give the hotspot ahead of the DIB.
  std::vector<uint8_t> c = {3, 0, 4, 0};
  const std::vector<uint8_t> dib = IconDib(32, 1, 40, 0x5A);
  c.insert(c.end(), dib.begin(), dib.end());
  return c;
}
std::vector<uint8_t> CursorGroup() {
  // Type 2 marks a cursor group. Its one entry takes its byte count from Cursor() itself, so it
  // matches the stored resource, and names id 5, the fixture's RT_CURSOR entry.
  std::vector<uint8_t> g = Raw(GRPICONDIR{0, 2, 1});
  const auto entry = Raw(GRPCURSORDIRENTRY{32, 64, 1, 1, uint32_t(Cursor().size()), 5});
  g.insert(g.end(), entry.begin(), entry.end());
  return g;
}

const std::u16string kLongName(150, u'图');  // 450 bytes of UTF-8

VersionSpec EnglishVersion() {
  VersionSpec v;
  // FileVersion appears twice, and the JSON must keep both strings in order. Translation
  // 0x04B00409 is language 0x0409 = 1033 with code page 0x04B0 = 1200.
  v.tables = {{u"040904B0", {{u"CompanyName", u"Quillet"}, {u"FileVersion", u"1.2.3.4"}, {u"FileVersion", u"again"}}}};
  v.translations = {0x04B00409};
  return v;
}

VersionSpec ChineseVersion() {
  VersionSpec v;
  // The version words read 6.1 from 0x0006 and 0x0001, then 7601 from 0x1DB1 and 262 from 0x0106:
  // 6.1.7601.262. Translation 0x03A80804 is language 2052 with code page 936.
  v.fileVersionMS = 0x00060001;
  v.fileVersionLS = 0x1DB10106;
  v.tables = {{u"080403A8", {{u"FileDescription", u"PE 查看工具"}}}};
  v.translations = {0x03A80804, 0x04B00409};
  return v;
}

// Resources of every kind the tool treats apart (two version records, a
// manifest with a byte-order mark, group icons with a hostile, a long and a
// plain name, a named type) and relocations in three blocks, one of them for
// a page in no section. .text holds the values the entries patch. .text holds the values the entries patch.
PeSpec FixtureSpec(int kind) {
  // One named type and six numbered ones, eleven leaves in all; the group with the long name has
  // language 0.
  PeSpec spec = ResourceRelocSpec(kind);
  spec.resources = {
      {{0, u"MYDATA"}, {0, u"配置"}, 2052, Bytes("abc"), 936},
      {{RT_CURSOR, {}}, {5, {}}, 1033, Cursor(), 0},
      {{RT_GROUP_CURSOR, {}}, {200, {}}, 1033, CursorGroup(), 0},
      {{RT_ICON, {}}, {1, {}}, 1033, IconDib(16, 32, 64, 0x5A), 0},
      {{RT_ICON, {}}, {2, {}}, 1033, IconDib(32, 4, 96, 0x5A), 0},
      {{RT_GROUP_ICON, {}}, {0, u"../a/b\x01:c"}, 1033, Group(), 0},
      {{RT_GROUP_ICON, {}}, {0, kLongName}, 0, Group(), 0},
      {{RT_GROUP_ICON, {}}, {7, {}}, 1033, Group(), 0},
      {{RT_VERSION, {}}, {1, {}}, 1033, BuildVersionInfo(EnglishVersion()), 1200},
      {{RT_VERSION, {}}, {1, {}}, 2052, BuildVersionInfo(ChineseVersion()), 936},
      {{RT_MANIFEST, {}}, {1, {}}, 1033, Bytes("\xEF\xBB\xBF<assembly/>\r\n"), 0},
  };
  const unsigned wide = kind == PE_64 ? 10 : 3;  // DIR64 or HIGHLOW
  // Each block is an 8-byte header plus 2 bytes per entry: 8 + 4 × 2 = 16 for the first, 8 + 2 =
  // 10 for the others, 36 in all. The ABSOLUTE entry E(0, 0) only pads.
  spec.relocations = {
      {0x1000, {E(3, 0x010), E(wide, 0x020), E(wide, 0x030), E(0, 0)}},
      {0x3000, {E(3, 0x004)}},
      {0x9000, {E(3, 0x008)}},
  };
  // .text starts at file offset 0x400, and the values sit at the page offsets the first block
  // names. A 32-bit image's HIGHLOW entries read only the low dword, 0x40005678 and 0x00001000.
  spec.patch = [](std::vector<uint8_t>& b) {
    Put32(b, 0x400 + 0x10, 0x00401234);
    Put64(b, 0x400 + 0x20, 0x0000000140005678ull);
    Put64(b, 0x400 + 0x30, 0xFFFFF80000001000ull);
  };
  return spec;
}

// The cells of a TAB-separated line.
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  size_t start = 0;
  for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
    cells.push_back(line.substr(start, tab - start));
  cells.push_back(line.substr(start));
  return cells;
}

// The lines from `title` up to the next "[...]" title.
std::vector<std::string> Section(const std::vector<std::string>& lines, const std::string& title) {
  auto it = std::find(lines.begin(), lines.end(), title);
  std::vector<std::string> out;
  if (it == lines.end()) return out;
  for (++it; it != lines.end() && !(it->size() > 1 && it->front() == '[' && it->back() == ']'); ++it) out.push_back(*it);
  return out;
}

// Upper-case hex, zero-padded to at least 8 digits; wider values print whole, up to 16 digits in
// the 20-byte buffer.
std::string Hex8(uint64_t v) {
  char buf[20];
  std::snprintf(buf, sizeof buf, "%08llX", static_cast<unsigned long long>(v));
  return buf;
}

// The bytes of hex dump rows ("offset TAB bytes TAB text", a '-' in the middle).
std::vector<uint8_t> DumpedBytes(const std::string& out) {
  std::vector<uint8_t> bytes;
  for (const std::string& line : Lines(out)) {
    const std::vector<std::string> cells = Cells(line);
    if (cells.size() != 3) return {};
    std::istringstream in(cells[1]);
    for (std::string word; in >> word;)
      if (word != "-") bytes.push_back(static_cast<uint8_t>(std::stoul(word, nullptr, 16)));
  }
  return bytes;
}

// Every data leaf of the JSON tree with its path, as the text pages name them.
void Leaves(const json& node, const std::string& path, int level, std::vector<std::pair<std::string, json>>& out) {
  std::string name = node["id"].is_null() ? node["name"].get<std::string>() : std::to_string(node["id"].get<uint64_t>());
  if (level == 1 && !node["typeName"].is_null()) name = node["typeName"];
  const std::string here = path.empty() ? name : path + "/" + name;
  if (node["kind"] == "data") out.emplace_back(here, node["data"]);
  const char* children = level == 1 ? "names" : "languages";
  if (level < 3 && node[children].is_array())
    for (const json& c : node[children]) Leaves(c, here, level + 1, out);
}

// Each test below runs once for a 32-bit and once for a 64-bit image.
class ResourceRelocDump : public ::testing::TestWithParam<int> {};

}  // namespace

TEST_P(ResourceRelocDump, JsonHoldsTheTreeTheRecordsAndTheRelocations) {
  const int kind = GetParam();
  const PeSpec spec = FixtureSpec(kind);
  TempDir dir;
  const std::string path = dir.Write("app.exe", BuildPe(spec));
  const ProgramRun r = Dump({"--json", path});
  ASSERT_EQ(r.status, 0) << r.err;
  ExpectValidJson(r.out);
  const json j = json::parse(r.out);

  const json& res = j["resources"];
  // The resource directory at RVA 0x4000 lies at file offset 0xA00, so every leaf maps as rva −
  // 0x4000 + 0xA00.
  EXPECT_EQ(res["rva"], 0x4000);
  EXPECT_EQ(res["fileOffset"], 0xA00);
  EXPECT_EQ(res["NumberOfNamedEntries"], 1);
  EXPECT_EQ(res["NumberOfIdEntries"], 6);
  EXPECT_EQ(res["leafCount"], spec.resources.size());
  EXPECT_EQ(res["complete"], true);
  std::vector<std::tuple<json, json, json>> types;
  for (const json& t : res["types"]) types.emplace_back(t["id"], t["name"], t["typeName"]);
  // Named entries come first and numbered ones follow in ascending order, not in the spec's order:
  // ICON (3) lands before GROUP_CURSOR (12).
  EXPECT_EQ(types, (std::vector<std::tuple<json, json, json>>{{nullptr, "MYDATA", nullptr},
                                                               {1, nullptr, "CURSOR"},
                                                               {3, nullptr, "ICON"},
                                                               {12, nullptr, "GROUP_CURSOR"},
                                                               {14, nullptr, "GROUP_ICON"},
                                                               {16, nullptr, "VERSION"},
                                                               {24, nullptr, "MANIFEST"}}));
  EXPECT_EQ(res["types"][0]["names"][0]["name"], "配置");
  // The name with the hostile path is kept verbatim in the JSON, control byte included.
  EXPECT_EQ(res["types"][4]["names"][0]["name"], "../a/b\x01:c");

  // Every leaf: its data entry in .rsrc, with the size and code page given,
  // at the file offset of its RVA.
  std::vector<std::pair<std::string, json>> leaves;
  for (const json& t : res["types"]) Leaves(t, "", 1, leaves);
  ASSERT_EQ(leaves.size(), spec.resources.size());
  // Every data entry must lie inside the resource section's RVA range and map to its file offset.
  for (const auto& [leafPath, data] : leaves) {
    SCOPED_TRACE(leafPath);
    const uint64_t rva = data["OffsetToData"];
    EXPECT_GE(rva, 0x4000u);
    EXPECT_LT(rva, 0x5000u);
    EXPECT_EQ(data["fileOffset"], rva - 0x4000 + 0xA00);
  }
  EXPECT_EQ(leaves.front().first, "MYDATA/配置/2052");
  EXPECT_EQ(leaves.front().second["Size"], 3);
  EXPECT_EQ(leaves.front().second["CodePage"], 936);

  ASSERT_EQ(res["versionInfo"].size(), 2u);
  const json& en = res["versionInfo"][0];
  EXPECT_EQ(en["resource"], "VERSION/1/1033");
  EXPECT_EQ(en["fixedFileInfo"]["dwSignature"], 0xFEEF04BD);
  EXPECT_EQ(en["fixedFileInfo"]["fileVersion"], "1.2.3.4");
  EXPECT_EQ(en["stringFileInfo"], json::parse(R"([{"key": "040904B0", "strings": [{"key": "CompanyName", "value": "Quillet"},
      {"key": "FileVersion", "value": "1.2.3.4"}, {"key": "FileVersion", "value": "again"}]}])"));
  EXPECT_EQ(en["translations"], json::parse(R"([{"language": 1033, "codePage": 1200}])"));
  const json& zh = res["versionInfo"][1];
  EXPECT_EQ(zh["resource"], "VERSION/1/2052");
  EXPECT_EQ(zh["fixedFileInfo"]["fileVersion"], "6.1.7601.262");
  EXPECT_EQ(zh["stringFileInfo"][0]["strings"][0]["value"], "PE 查看工具");
  EXPECT_EQ(zh["translations"].size(), 2u);
  EXPECT_EQ(res["manifests"], json::parse(R"([{"resource": "MANIFEST/1/1033", "text": "<assembly/>\r\n"}])"));

  const json& rel = j["relocations"];
  EXPECT_EQ(rel["VirtualAddress"], 0x5000);
  // 16 + 10 + 10 = 36 bytes; the table at RVA 0x5000 lies at file offset 0x1A00.
  EXPECT_EQ(rel["Size"], 16 + 10 + 10);
  EXPECT_EQ(rel["fileOffset"], 0x1A00);
  EXPECT_EQ(rel["end"], "complete");
  EXPECT_EQ(rel["blockCount"], 3);
  EXPECT_EQ(rel["entryCount"], 6);
  const json& first = rel["blocks"][0];
  EXPECT_EQ(first["VirtualAddress"], 0x1000);
  EXPECT_EQ(first["SizeOfBlock"], 16);
  EXPECT_EQ(first["entryCount"], 4);
  EXPECT_EQ(first["section"], ".text");
  // Each entry lists its page offset, its type, its RVA as page + offset (0x1000 + 0x10 = 4112),
  // the value there and its hex. A 32-bit image reads the low dword of each 64-bit constant.
  const bool pe64 = kind == PE_64;
  // 64-bit values come whole, beyond 2^53 too, and as hex.
  EXPECT_EQ(first["entries"], pe64 ? json::parse(R"([[16, "HIGHLOW", 4112, 4198964, "0x401234"],
                                        [32, "DIR64", 4128, 5368731256, "0x140005678"],
                                        [48, "DIR64", 4144, 18446735277616533504, "0xfffff80000001000"],
                                        [0, "ABSOLUTE", 4096, null, null]])")
                                   : json::parse(R"([[16, "HIGHLOW", 4112, 4198964, "0x401234"],
                                        [32, "HIGHLOW", 4128, 1073763960, "0x40005678"],
                                        [48, "HIGHLOW", 4144, 4096, "0x1000"],
                                        [0, "ABSOLUTE", 4096, null, null]])"));
  EXPECT_EQ(rel["blocks"][1]["section"], ".data");
  // The .data page holds zeros, so its value reads 0.
  EXPECT_EQ(rel["blocks"][1]["entries"], json::parse(R"([[4, "HIGHLOW", 12292, 0, "0x0"]])"));
  // A page in no section: nothing to read there.
  EXPECT_TRUE(rel["blocks"][2]["section"].is_null());
  EXPECT_EQ(rel["blocks"][2]["entries"], json::parse(R"([[8, "HIGHLOW", 36872, null, null]])"));
}

TEST_P(ResourceRelocDump, TextAndPageCellsShowTheSameRows) {
  const int kind = GetParam();
  TempDir dir;
  const std::string path = dir.Write("app.exe", BuildPe(FixtureSpec(kind)));
  const json j = json::parse(Dump({"--json", path}).out);
  std::vector<std::pair<std::string, json>> leaves;
  for (const json& t : j["resources"]["types"]) Leaves(t, "", 1, leaves);

  const ProgramRun text = Dump({path});
  EXPECT_EQ(text.status, 0);
  const std::vector<std::string> lines = Lines(text.out);
  // Each leaf: path, RVA, size, code page, file offset; control characters as \xNN.
  std::vector<std::vector<std::string>> expected;
  for (const auto& [leafPath, d] : leaves) {
    // Rows must follow the JSON leaves in order. Only the text escapes the control byte, as \x01,
    // and each number is 8-digit upper-case hex.
    std::string shown = leafPath;
    if (const size_t c = shown.find('\x01'); c != std::string::npos) shown.replace(c, 1, "\\x01");
    expected.push_back({shown, Hex8(d["OffsetToData"]), Hex8(d["Size"]), Hex8(d["CodePage"]), Hex8(d["fileOffset"])});
  }
  std::vector<std::vector<std::string>> shownRows;
  for (const std::string& line : Section(lines, "[Resource]")) shownRows.push_back(Cells(line));
  EXPECT_EQ(shownRows, expected);

  const std::string wide = kind == PE_64 ? "DIR64" : "HIGHLOW";
  // A block line gives page, size, entry count and section; its entries, indented by a TAB, give a
  // 4-digit offset, type, RVA and value. The value cell is empty for ABSOLUTE and for the page
  // outside every section, and wide values print whole, such as 140005678 with 9 digits.
  const std::vector<std::string> relocs = {
      "00001000\t00000010\t00000004\t.text",
      "\t0010\tHIGHLOW\t00001010\t00401234",
      "\t0020\t" + wide + "\t00001020\t" + (kind == PE_64 ? "140005678" : "40005678"),
      "\t0030\t" + wide + "\t00001030\t" + (kind == PE_64 ? "FFFFF80000001000" : "00001000"),
      "\t0000\tABSOLUTE\t00001000\t",
      "00003000\t0000000A\t00000001\t.data",
      "\t0004\tHIGHLOW\t00003004\t00000000",
      "00009000\t0000000A\t00000001\t",
      "\t0008\tHIGHLOW\t00009008\t",
  };
  EXPECT_EQ(Section(lines, "[Reloc]"), relocs);
  // The relocation entries end their section; the directories' sections follow.
  const auto flags = std::find(lines.begin(), lines.end(), "[Header Flags]");
  ASSERT_NE(flags, lines.end());
  EXPECT_EQ(*(flags - 1), relocs.back());

  // The pages' cells: the same rows, entries under their block.
  const json pages = json::parse(Dump({path, "--json-pages"}).out);
  // The flag is also accepted after the path. Each page cell holds the raw path with the control
  // byte unescaped, unlike the text.
  json cells = json::array();
  for (const auto& [leafPath, d] : leaves)
    cells.push_back({leafPath, Hex8(d["OffsetToData"]), Hex8(d["Size"]), Hex8(d["CodePage"]), Hex8(d["fileOffset"])});
  EXPECT_EQ(pages["resources"], cells);
  EXPECT_EQ(pages["relocations"].size(), 3u);
  EXPECT_EQ(pages["relocations"][0]["block"], json::parse(R"(["00001000", "00000010", "00000004", ".text"])"));
  EXPECT_EQ(pages["relocations"][0]["entries"][0], json::parse(R"(["0010", "HIGHLOW", "00001010", "00401234"])"));
  EXPECT_EQ(pages["relocations"][2]["entries"], json::parse(R"([["0008", "HIGHLOW", "00009008", ""]])"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, ResourceRelocDump, ::testing::Values(PE_32, PE_64));

TEST(ResourceRelocJson, AbsentAndCutTables) {
  TempDir dir;
  // A 12-byte directory holds the 8-byte header and 4 bytes more: 2 of the first block's 4
  // entries.
  PeSpec cutDirectory = FixtureSpec(PE_32);
  cutDirectory.directories[5] = {0x5000, 12};  // the first block runs past it
  PeSpec badBlock = FixtureSpec(PE_32);
  // The second block gets a size the reader rejects, so only the first block and its 4 entries
  // count.
  badBlock.relocations[1] = RelocBlockSpec(0x3000, {E(3, 4)}, 4);
  PeSpec outside = FixtureSpec(PE_32);
  outside.directories[2] = {0x9000, 0x100};  // in no section
  // The table starts at 0x1A00; 14 bytes hold the 8-byte header and 6 bytes more, three entries.
  PeSpec cutFile = FixtureSpec(PE_32);
  cutFile.fileSize = 0x1A00 + 14;  // the file ends in the first block
  // Each case gives whether resources appear as an object, the relocation end expected (null when
  // there is no table), and the blocks and entries read. A resource directory outside every
  // section drops the resources but leaves the relocations complete.
  const struct {
    const char* name;
    PeSpec spec;
    bool resources;
    const char* end;  // null: no relocation table
    size_t blocks, entries;
  } cases[] = {
      {"plain", ThreeSectionSpec(), false, nullptr, 0, 0},
      {"cut-directory", cutDirectory, true, "pastDirectory", 1, 2},
      {"bad-block", badBlock, true, "badBlockSize", 1, 4},
      {"resources-outside", outside, false, "complete", 3, 6},
      {"cut-file", cutFile, true, "pastFile", 1, 3},
  };
  // All five files go through one run, which writes one JSON line per file in argument order.
  std::vector<std::string> args{"--json"};
  for (const auto& c : cases) args.push_back(dir.Write(c.name, BuildPe(c.spec)));
  const ProgramRun r = Dump(args);
  ExpectValidJson(r.out);
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const json j = json::parse(lines[i]);
    EXPECT_EQ(j["resources"].is_object(), cases[i].resources);
    if (!cases[i].end) {
      EXPECT_TRUE(j["relocations"].is_null());
      continue;
    }
    EXPECT_EQ(j["relocations"]["end"], cases[i].end);
    EXPECT_EQ(j["relocations"]["blocks"].size(), cases[i].blocks);
    EXPECT_EQ(j["relocations"]["entryCount"], cases[i].entries);
  }
}

TEST(ResourceDump, APathGivesTheBytesOfItsLeaf) {
  TempDir dir;
  const std::string path = dir.Write("lib.dll", BuildPe(FixtureSpec(PE_64)));
  const std::vector<uint8_t> en = BuildVersionInfo(EnglishVersion()), zh = BuildVersionInfo(ChineseVersion());
  // Paths match type names in any case, with or without RT_, by number or as a spaced name such as
  // group icon. A path that stops at a directory takes its first leaf, so version gives the 1033
  // record.
  const struct {
    const char* path;
    std::vector<uint8_t> bytes;
  } found[] = {
      {"VERSION/1/1033", en}, {"16/1/2052", zh},        {"version", en},  // a directory: its first leaf
      {"RT_VERSION/1", en},   {"MYDATA/配置/2052", Bytes("abc")}, {"mydata/配置", Bytes("abc")},
      {"Manifest", Bytes("\xEF\xBB\xBF<assembly/>\r\n")}, {"group icon/7/1033", Group()},
  };
  for (const auto& c : found) {
    SCOPED_TRACE(c.path);
    const ProgramRun r = Dump({path, "--dump", c.path});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(DumpedBytes(r.out), c.bytes);
  }
  // The rows start at the data's file offset.
  const json j = json::parse(Dump({"--json", path}).out);
  const json& manifest = j["resources"]["types"].back()["names"][0]["languages"][0]["data"];
  const uint64_t at = manifest["fileOffset"];
  // The first row starts at the data's offset rounded down to 16 by at & ~15: data at 0x1234 would
  // start row 00001230, printed as 8 digits and a TAB.
  EXPECT_EQ(Dump({path, "--dump", "MANIFEST/1/1033"}).out.substr(0, 9), Hex8(at & ~uint64_t(15)) + "\t");

  // A missing version name, an unknown type, a path one level too deep, an unknown number and
  // wrong languages each give status 1, no output and the same message form.
  for (const char* missing : {"VERSION/2", "NOPE", "VERSION/1/1033/0", "99", "ICON/1/2052", "MYDATA/配置/0"}) {
    SCOPED_TRACE(missing);
    const ProgramRun r = Dump({path, "--dump", missing});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "quillet-dump: " + path + ": " + missing + ": no such resource\n");
  }
  // The file ends where the manifest's data begins.
  std::vector<uint8_t> bytes = BuildPe(FixtureSpec(PE_64));
  // Cut where the manifest's data begins, the file still has the leaf in its tree, but the leaf's
  // bytes lie past the end.
  bytes.resize(at);
  const std::string cut = dir.Write("cut.dll", bytes);
  const ProgramRun r = Dump({cut, "--dump", "MANIFEST"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "quillet-dump: " + cut + ": MANIFEST: its data does not lie in the file\n");
  // A file that does not exist fails with status 1.
  EXPECT_EQ(Dump({dir.File("none.dll"), "--dump", "VERSION"}).status, 1);
}

TEST(ExtractIcons, EveryGroupUnderASafeNameNeverReplacingAFile) {
  TempDir dir;
  const std::vector<uint8_t> image = BuildPe(FixtureSpec(PE_32));
  const std::string path = dir.Write("app.exe", image);
  const std::string icons = dir.File("icons/sub");  // made with its parent
  ASSERT_EQ(::mkdir(dir.File("icons").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(icons.c_str(), 0700), 0);
  // A file already under the group 7 name must be kept, so the output takes the .1 suffix.
  std::ofstream(icons + "/GROUP_ICON-7-1033.ico") << "keep";
  // A symlink under the cursor group's name points at a file that does not exist, and writing
  // through it would create that file.
  ASSERT_EQ(::symlink(dir.File("victim").c_str(), (icons + "/GROUP_CURSOR-200-1033.cur").c_str()), 0);

  std::string tu8;
  // Each 图 is 3 bytes of UTF-8: GROUP_ICON- (11 bytes) plus 36 of them makes 119, and a 37th would
  // pass 120. The name stops there, dropping the rest of the name and the language.
  for (int i = 0; i < 36; ++i) tu8 += "图";
  // The hostile name loses its path: slashes become '-', and the control byte and ':' become '_'.
  const std::vector<std::string> expectedFiles = {
      icons + "/GROUP_CURSOR-200-1033.1.cur",
      icons + "/GROUP_ICON-..-a-b__c-1033.ico",
      icons + "/GROUP_ICON-" + tu8 + ".ico",  // cut at 120 bytes, on a character boundary
      icons + "/GROUP_ICON-7-1033.1.ico",
  };
  const ProgramRun r = Dump({path, "--extract-icons", icons});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), expectedFiles.size());
  // Each output line holds the resource path with its control byte escaped, a TAB and the file
  // written.
  EXPECT_EQ(lines[0], "GROUP_CURSOR/200/1033\t" + expectedFiles[0]);
  EXPECT_EQ(lines[1], "GROUP_ICON/../a/b\\x01:c/1033\t" + expectedFiles[1]);

  // Each file holds the group put together as the viewer puts it together.
  CPeParser parser;
  // The expected bytes come from the library's own group assembly over the same image, in the same
  // order as the printed lines.
  parser.Attach(PE_32, const_cast<uint8_t*>(image.data()), image.size());
  const std::vector<GroupPicture> pictures = AllGroupIconFiles(parser, WalkResources(parser));
  ASSERT_EQ(pictures.size(), expectedFiles.size());
  for (size_t i = 0; i < pictures.size(); ++i) {
    SCOPED_TRACE(expectedFiles[i]);
    EXPECT_EQ(Cells(lines[i]).at(1), expectedFiles[i]);
    EXPECT_EQ(ReadFileBytes(expectedFiles[i]), pictures[i].file.bytes);
  }
  EXPECT_EQ(ReadFileBytes(icons + "/GROUP_ICON-7-1033.ico"), Bytes("keep"));
  struct stat st;
  EXPECT_NE(::lstat(dir.File("victim").c_str(), &st), 0);  // the link was not followed

  // Again: every name is taken, the next free ones are used.
  const std::vector<std::string> again = Lines(Dump({path, "--extract-icons", icons}).out);
  // A second run finds the .1 names taken and writes .2.
  ASSERT_EQ(again.size(), 4u);
  EXPECT_EQ(Cells(again[0]).at(1), icons + "/GROUP_CURSOR-200-1033.2.cur");
  EXPECT_EQ(Cells(again[3]).at(1), icons + "/GROUP_ICON-7-1033.2.ico");

  // A directory made with its parents; none to write; a file in the way.
  const std::string fresh = dir.File("new/deeper");
  // A missing directory is made with its parents, and group 7 gets its plain name there.
  EXPECT_EQ(Dump({path, "--extract-icons", fresh}).status, 0);
  EXPECT_EQ(ReadFileBytes(fresh + "/GROUP_ICON-7-1033.ico"), pictures[3].file.bytes);
  // An image with no icons succeeds and prints nothing.
  const ProgramRun none = Dump({dir.Write("plain.exe", BuildPe(ThreeSectionSpec())), "--extract-icons", dir.File("empty")});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "");
  // When the image itself is the destination, it is not a directory: status 1 and the system's
  // error text.
  const ProgramRun blocked = Dump({path, "--extract-icons", path});
  EXPECT_EQ(blocked.status, 1);
  EXPECT_EQ(blocked.out, "");
  EXPECT_EQ(blocked.err, "quillet-dump: " + path + ": Not a directory\n");
}

TEST(ResourceDump, EveryCorpusFileWithResourcesGivesItsIconsAndVersionOrSaysWhy) {
  const char* corpus = std::getenv("QUILLET_CORPUS_DIR");
  if (corpus == nullptr || *corpus == '\0') GTEST_SKIP() << "QUILLET_CORPUS_DIR is not set: no corpus to dump";
  TempDir dir;
  size_t files = 0;
  // Each file with a resource tree gets its own numbered directory. The version dump may fail, but
  // only with status 1, nothing on stdout and a reason on stderr.
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    const std::string path = entry.path().string();
    // Only the files with a resource tree: a run of the tool per file is slow under the sanitizers.
    CPeFile file;
    file.Load(path);
    CPeParser parser;
    parser.Attach(file.Kind(), file.Base(), file.FileSize());
    if (!WalkResources(parser).present) continue;
    ++files;
    SCOPED_TRACE(path);
    const ProgramRun icons = Dump({path, "--extract-icons", dir.File(std::to_string(files))});
    EXPECT_EQ(icons.status, 0) << icons.err;
    const ProgramRun version = Dump({path, "--dump", "VERSION"});
    EXPECT_TRUE(version.status == 0 || (version.status == 1 && version.out.empty() && !version.err.empty())) << version.err;
  }
  // The corpus must hold at least one file with resources, or the loop checks nothing.
  EXPECT_GT(files, 0u);
}
