// quillet-dump --json as scripts read it: named fields, nulls for what the
// file does not hold, the digests, many files as JSON Lines, and every output
// checked against the schema in the repository.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "Md5.h"
#include "PeBuilder.h"
#include "RunProgram.h"
#include "SchemaCheck.h"

namespace {

using nlohmann::json;

// Every test runs the dump through this helper and then reads the status, out and err of the
// returned ProgramRun.
ProgramRun Dump(const std::vector<std::string>& args) { return RunProgram(QUILLET_DUMP, args); }

// A run over several files writes one JSON object per line, so this gives one element per file in
// output order; a line that is not JSON makes json::parse throw, which fails the test.
std::vector<json> Objects(const std::string& out) {
  std::vector<json> objects;
  for (const std::string& line : Lines(out)) objects.push_back(json::parse(line));
  return objects;
}

// Hashes the bytes of text as they stand, with no terminator, so the expected imphash can be built
// from the joined "dll.function" list.
std::string Md5OfText(const std::string& text) {
  return Md5Hex(Md5Of(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
}

// The ssdeep command's digests of the fixtures below, and their Authenticode
// digests.
constexpr const char* kPlainSsdeep = "3:WlWUqt/vllnlel9Vl/SkjFl1lNl//vl/zll5ltllWll0lblHl/xlltFjB4El/El3:idq2bVlqc2Ei";
constexpr const char* kPlainAuthentihash = "745d5a6194f9f83891f97a0b3d5406b0dfa9ab991731ac17f1c0ba3bbad81ed7";
// Golden values for the image followed by a 1 MiB zero overlay and a text tail; both the written
// and the sparse version of that file must give them.
constexpr const char* kDenseSsdeep = 
    "3:WlWUqt/vllnlel9Vl/SkjFl1lNl//vl/zll5ltllWll0lblHl/xlltFjB4El/Elb:idq2bVlqc2EiWwGA";
constexpr const char* kDenseAuthentihash = "b5b3738ec012b7c77bb204cd7491365870c086406cbee0c53e3033838342238b";

}  // namespace

// A PE32 and a PE64 are built from the same spec and each is dumped alone; their outputs are
// joined in all so that one schema check covers both kinds.
TEST(JsonDump, NamedFieldsOfPe32AndPe64) {
  TempDir dir;
  std::string all;
  for (const int kind : {PE_32, PE_64}) {
    SCOPED_TRACE(kind);
    const bool pe64 = kind == PE_64;
    const std::string path = dir.Write(pe64 ? "lib.dll" : "app.exe", BuildPe(ImportExportSpec(kind)));
    const ProgramRun r = Dump({"--json", "--hash", "md5,sha1,sha256,imphash", path});
    EXPECT_EQ(r.status, 0) << r.err;
    all += r.out;
    // Exactly one line per file: the object must not be pretty-printed across lines.
    ASSERT_EQ(Lines(r.out).size(), 1u);
    const json j = json::parse(r.out);
    EXPECT_EQ(j["schemaVersion"], 2);
    EXPECT_EQ(j["path"], path);
    EXPECT_EQ(j["status"], "pe");
    EXPECT_TRUE(j["reason"].is_null());
    EXPECT_EQ(j["kind"], kind);
    EXPECT_EQ(j["format"], pe64 ? "pe64" : "pe32");
    EXPECT_EQ(j["size"], 2560);
    // The last character of Md5Text's result is dropped before comparing, so the dump's md5 must
    // equal what remains.
    std::string md5 = Md5Text(path);
    md5.pop_back();
    EXPECT_EQ(j["md5"], md5);
    // Only the lengths are checked: 40 and 64 hex characters, that is 20 and 32 bytes.
    EXPECT_EQ(j["sha1"].get<std::string>().size(), 40u);
    EXPECT_EQ(j["sha256"].get<std::string>().size(), 64u);
    // The ordinal import without a known name appears in the hash text as ord16, after the named
    // function.
    EXPECT_EQ(j["imphash"], Md5OfText("kernel32.exitprocess,kernel32.ord16"));

    EXPECT_EQ(j["dosHeader"]["e_magic"], 0x5A4D);
    EXPECT_EQ(j["dosHeader"]["e_lfanew"], 0x80);
    EXPECT_EQ(j["dosHeader"]["e_res2"].size(), 10u);
    EXPECT_EQ(j["fileHeader"]["NumberOfSections"], 3);
    EXPECT_EQ(j["fileHeader"]["TimeDateStamp"], 0x5024CD05);
    // The PE64 optional header is 16 bytes longer: 0xF0 - 0xE0 = 16.
    EXPECT_EQ(j["fileHeader"]["SizeOfOptionalHeader"], pe64 ? 0xF0 : 0xE0);
    const json& opt = j["optionalHeader"];
    EXPECT_EQ(opt["Magic"], pe64 ? 0x20B : 0x10B);
    EXPECT_EQ(opt["ImageBase"], pe64 ? 0x140000000ull : 0x400000ull);
    // The image base is given both as a number and as an unpadded lowercase hex string.
    EXPECT_EQ(opt["ImageBaseHex"], pe64 ? "0x140000000" : "0x400000");
    // Only the PE32 optional header holds BaseOfData, so PE64 gives the key with null rather than
    // leaving it out.
    EXPECT_EQ(opt["BaseOfData"], pe64 ? json(nullptr) : json(0x2000));
    EXPECT_EQ(opt["SizeOfImage"], 0x4000);
    EXPECT_EQ(opt["NumberOfRvaAndSizes"], 16);

    ASSERT_EQ(j["sections"].size(), 3u);
    // The section is copied so its entropy can be checked, removed, and the rest compared as a
    // whole; the measured count 512 equals SizeOfRawData.
    json text = j["sections"][0];
    EXPECT_EQ(text["entropy"]["measured"], 512);
    text.erase("entropy");
    // Characteristics 1610612768 = 0x60000020 = 0x20 + 0x20000000 + 0x40000000, the three flags
    // named in CharacteristicsNames.
    EXPECT_EQ(text, json::parse(R"({"Name":".text","VirtualSize":3584,"VirtualAddress":4096,
        "SizeOfRawData":512,"PointerToRawData":1024,"PointerToRelocations":0,"PointerToLinenumbers":0,
        "NumberOfRelocations":0,"NumberOfLinenumbers":0,"Characteristics":1610612768,"longName":null,
        "CharacteristicsNames":["IMAGE_SCN_CNT_CODE","IMAGE_SCN_MEM_EXECUTE","IMAGE_SCN_MEM_READ"]})"));
    ASSERT_EQ(j["dataDirectories"].size(), 16u);
    // Each directory carries its own index beside its position in the array.
    EXPECT_EQ(j["dataDirectories"][1], json::parse(R"({"index":1,"name":"IMPORT","VirtualAddress":8192,"Size":40})"));
    EXPECT_EQ(j["dataDirectories"][15]["name"], "RESERVED");

    ASSERT_EQ(j["imports"].size(), 1u);
    const json& d = j["imports"][0];
    EXPECT_EQ(d["dll"], "KERNEL32.dll");
    // OriginalFirstThunk 0x2050 = 8272 is where the lookup table starts, and so it is the rva of
    // thunks[0] below.
    EXPECT_EQ(d["OriginalFirstThunk"], 0x2050);
    EXPECT_EQ(d["Name"], 0x20A0);
    EXPECT_EQ(d["FirstThunk"], 0x2010);
    ASSERT_EQ(d["thunks"].size(), 2u);
    // A thunk imported by name has value 0x20b0 = 8368, the RVA of its hint/name entry, and a null
    // ordinal.
    EXPECT_EQ(d["thunks"][0], json::parse(R"({"rva":8272,"value":8368,"valueHex":"0x20b0","ordinal":null,
        "hint":294,"name":"ExitProcess"})"));
    const json& byOrdinal = d["thunks"][1];
    // Thunk entries are 4 bytes wide in PE32 and 8 in PE64, so the second one sits at 0x2050 + 4
    // or 0x2050 + 8.
    EXPECT_EQ(byOrdinal["rva"], pe64 ? 0x2058 : 0x2054);
    // The top bit of the entry marks import by ordinal; the low bits give ordinal 16, so hint and
    // name are null.
    EXPECT_EQ(byOrdinal["value"], pe64 ? 0x8000000000000010ull : 0x80000010ull);
    EXPECT_EQ(byOrdinal["valueHex"], pe64 ? "0x8000000000000010" : "0x80000010");
    EXPECT_EQ(byOrdinal["ordinal"], 16);
    EXPECT_TRUE(byOrdinal["hint"].is_null() && byOrdinal["name"].is_null());

    const json& e = j["exports"];
    EXPECT_EQ(e["dll"], "ex.dll");
    EXPECT_EQ(e["Base"], 1);
    EXPECT_EQ(e["NumberOfFunctions"], 3);
    // An exported function has its ordinal, and a null name and nameRva when no name points at it,
    // as with ordinal 2.
    EXPECT_EQ(e["functions"], json::parse(R"([{"ordinal":1,"rva":4096,"nameRva":12374,"name":"Beta","forwarder":null},
        {"ordinal":2,"rva":4112,"nameRva":null,"name":null,"forwarder":null},
        {"ordinal":3,"rva":4128,"nameRva":12368,"name":"Alpha","forwarder":null}])"));
  }
  // The schema check reads the joined output line by line, one object for each line.
  ExpectValidJson(all);
}

// The first listed ordinal is 5 and the next is 7, so the unused slot 1 (ordinal 6) is left out
// rather than given as an entry.
TEST(JsonDump, EveryExportedFunctionWithForwarders) {
  TempDir dir;
  std::string all;
  for (const int kind : {PE_32, PE_64}) {
    SCOPED_TRACE(kind);
    // The same name is written on each pass, so the PE64 file replaces the PE32 one.
    const ProgramRun r = Dump({"--json", dir.Write("every.dll", BuildPe(EveryExportSpec(kind)))});
    EXPECT_EQ(r.status, 0) << r.err;
    all += r.out;
    const json j = json::parse(r.out);
    // Slot 1 is unused (RVA 0): no function.
    EXPECT_EQ(j["exports"]["functions"], json::parse(R"([
        {"ordinal":5,"rva":4096,"nameRva":12372,"name":"Alpha","forwarder":null},
        {"ordinal":7,"rva":4128,"nameRva":null,"name":null,"forwarder":null},
        {"ordinal":8,"rva":4144,"nameRva":12378,"name":"Beta","forwarder":null},
        {"ordinal":9,"rva":12396,"nameRva":null,"name":null,"forwarder":"shcore.CommandLineToArgvW"},
        {"ordinal":10,"rva":12422,"nameRva":12383,"name":"Fwd","forwarder":"NTDLL.RtlAllocateHeap"}])"));
  }
  ExpectValidJson(all);
}

TEST(JsonDump, ValuesTheFileDoesNotHoldAreNull) {
  TempDir dir;
  const std::vector<uint8_t> whole = BuildPe(ThreeSectionSpec());
  // Writes only the first size bytes of the whole image under name.
  const auto cut = [&](const char* name, size_t size) {
    return dir.Write(name, std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(size)));
  };
  // Cut inside SizeOfImage (optional header + 56), and inside the second
  // section header (its PointerToRawData at + 20).
  const size_t optional = 0x80 + 24;
  // optional = 0x80 + 24 = 152, the e_lfanew offset plus the 4-byte signature and the 20-byte file
  // header; table = 152 + 0xE0 = 376, the start of the section table of this PE32.
  const size_t table = optional + 0xE0;
  // opt.exe ends 2 bytes into the 4-byte SizeOfImage at +56; sec.exe ends exactly where the second
  // header's PointerToRawData begins. Both files go through a single run.
  const ProgramRun r = Dump({"--json", cut("opt.exe", optional + 58), cut("sec.exe", table + 40 + 20)});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<json> j = Objects(r.out);
  ASSERT_EQ(j.size(), 2u);

  // SectionAlignment lies wholly before the cut, so it is still read.
  EXPECT_EQ(j[0]["optionalHeader"]["SectionAlignment"], 0x1000);
  EXPECT_TRUE(j[0]["optionalHeader"]["SizeOfImage"].is_null());
  EXPECT_TRUE(j[0]["optionalHeader"]["SizeOfHeapCommit"].is_null());
  EXPECT_TRUE(j[0]["optionalHeader"]["SizeOfHeapCommitHex"].is_null());
  // Sections are an empty array rather than null when the file holds no section header at all.
  EXPECT_EQ(j[0]["sections"], json::array());
  // All 16 directories are still listed, but each value lies past the cut and is null.
  for (const json& d : j[0]["dataDirectories"]) EXPECT_TRUE(d["VirtualAddress"].is_null() && d["Size"].is_null());

  ASSERT_EQ(j[1]["sections"].size(), 2u);
  const json& second = j[1]["sections"][1];
  EXPECT_TRUE(second["Name"].is_null());
  // VirtualAddress at +12 and SizeOfRawData at +16 end exactly at the cut (+20), so they are read.
  EXPECT_EQ(second["VirtualAddress"], 0x2000);
  EXPECT_EQ(second["SizeOfRawData"], 0x200);
  EXPECT_TRUE(second["PointerToRawData"].is_null());
  EXPECT_TRUE(second["Characteristics"].is_null());
  ExpectValidJson(r.out);
}

TEST(JsonDump, DigestsOfEveryReadableFileAndReasons) {
  TempDir dir;
  const std::string abc = dir.Write("abc.txt", {'a', 'b', 'c'});
  const std::string empty = dir.Write("empty.bin", {});
  PeSpec dosSpec = ThreeSectionSpec();
  dosSpec.kind = PE_DOS;
  const std::string dos = dir.Write("stub.com", BuildPe(dosSpec));
  const std::string fifo = dir.File("pipe");
  // A FIFO is a path that exists but is not a regular file.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  // Six inputs give six objects in argument order, whatever order the digests are named in.
  const ProgramRun r = Dump({"--json", "--hash", "sha256,md5,sha1", abc, empty, dos, fifo, dir.File("missing"), dir.path()});
  // Exit status 1 means some inputs failed while the others were still reported.
  EXPECT_EQ(r.status, 1);  // the FIFO, the missing file and the directory cannot be read
  const std::vector<json> j = Objects(r.out);
  ASSERT_EQ(j.size(), 6u);

  EXPECT_EQ(j[0]["status"], "not-pe");
  EXPECT_EQ(j[0]["format"], "not-executable");
  EXPECT_EQ(j[0]["reason"], "not an executable: no MZ signature");
  EXPECT_EQ(j[0]["size"], 3);
  EXPECT_EQ(j[0]["md5"], "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(j[0]["sha1"], "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(j[0]["sha256"], "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // A digest that was not asked for is absent, whereas one asked for that cannot be computed is
  // null.
  EXPECT_FALSE(j[0].contains("imphash"));
  // For a file that is not PE, the header keys are still present with null values.
  EXPECT_TRUE(j[0]["dosHeader"].is_null() && j[0]["sections"].is_null() && j[0]["exports"].is_null());

  EXPECT_EQ(j[1]["status"], "not-pe");
  EXPECT_EQ(j[1]["kind"], -2);
  EXPECT_EQ(j[1]["reason"], "an empty file");
  EXPECT_EQ(j[1]["size"], 0);
  EXPECT_EQ(j[1]["md5"], "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(j[1]["sha1"], "da39a3ee5e6b4b0d3255bfef95601890afd80709");

  EXPECT_EQ(j[2]["status"], "not-pe");
  EXPECT_EQ(j[2]["format"], "dos");
  // A DOS-only file still has its DOS header parsed, but it has no file header.
  EXPECT_EQ(j[2]["dosHeader"]["e_sp"], 0xB8);
  EXPECT_TRUE(j[2]["fileHeader"].is_null());

  // An input that could not be read has status "error", the given reason and null digests.
  const auto failed = [](const json& o, const char* reason) {
    EXPECT_EQ(o["status"], "error");
    EXPECT_EQ(o["reason"], reason);
    EXPECT_TRUE(o["md5"].is_null() && o["sha1"].is_null() && o["sha256"].is_null());
  };
  failed(j[3], "not a regular file");
  EXPECT_EQ(j[3]["format"], "unreadable");
  failed(j[4], "no such file or directory");
  EXPECT_EQ(j[4]["format"], "missing");
  // A missing file has no size to report.
  EXPECT_TRUE(j[4]["size"].is_null());
  failed(j[5], "is a directory");
  ExpectValidJson(r.out);

  // Rejected lists give status 2: a repeated name, an unknown name, an empty list and a trailing
  // comma.
  for (const char* list : {"md5,md5", "sha512", "", "md5,"}) {
    SCOPED_TRACE(list);
    EXPECT_EQ(Dump({"--json", "--hash", list, abc}).status, 2);
  }
}

TEST(JsonDump, ImportHashMapsTheKnownOrdinals) {
  PeSpec spec = ThreeSectionSpec();
  // The import table is placed in section index 1.
  spec.importSection = 1;
  spec.imports = {
      {"WS2_32.dll", {{"", 0, 23}, {"", 0, 115}}},
      {"OLEAUT32.DLL", {{"", 0, 2}, {"", 0, 9999}}},
      {"user32", {{"MessageBoxA", 0, 0}}},
      {"My.Driver.SYS", {{"Start", 0, 0}}},
  };
  TempDir dir;
  const std::string path = dir.Write("app.exe", BuildPe(spec));
  // The expected text maps WS2_32 23 and 115 and OLEAUT32 2 to names, leaves 9999 as ord9999,
  // lowercases every dll name, keeps "user32" as it is, and drops only the last extension of
  // "My.Driver.SYS".
  const std::string expected = Md5OfText(
      "ws2_32.socket,ws2_32.wsastartup,oleaut32.sysallocstring,oleaut32.ord9999,user32.messageboxa,my.driver.start");
  const ProgramRun r = Dump({"--json", "--hash", "imphash", path});
  EXPECT_EQ(r.status, 0);
  const json j = json::parse(r.out);
  EXPECT_EQ(j["imphash"], expected);
  // Only the digests named in --hash appear as keys.
  EXPECT_FALSE(j.contains("md5"));
  ExpectValidJson(r.out);

  // The text view prints the digests asked for after the page's MD5 line.
  const std::vector<std::string> lines = Lines(Dump({path, "--hash", "imphash,sha256"}).out);
  // rfind(prefix, 0) == 0 is a starts-with test.
  const auto md5Line = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("文件 MD5 : ", 0) == 0; });
  ASSERT_NE(md5Line, lines.end());
  ASSERT_LT(md5Line + 2, lines.end());
  // SHA-256 comes before imphash although the list names imphash first.
  EXPECT_EQ(md5Line[1].rfind("SHA-256 : ", 0), 0u);
  // A 10-character "SHA-256 : " prefix followed by 64 hex digits.
  EXPECT_EQ(md5Line[1].size(), 10u + 64u);
  EXPECT_EQ(md5Line[2], "imphash : " + expected);
  // The digest lines end right before the section listing starts.
  EXPECT_EQ(md5Line[3], "[Section]");
}

// ssdeep and the Authenticode digest: golden values of builder fixtures (the
// ssdeep command's output for the same bytes), the same digest for the image
// signed or not, none for a file that is not an image, and the holes of a
// sparse file hashed as the zeros they read as.
TEST(JsonDump, FuzzyHashAndAuthenticodeDigest) {
  TempDir dir;
  std::vector<uint8_t> image = BuildPe(ThreeSectionSpec());
  const std::string plainDigest = [&] {
    std::string hex;
    // Each byte becomes two lowercase hex digits, high nibble first; for example 0xA7 gives "a7".
    for (const uint8_t b : PlainAuthenticodeDigest(image)) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
    return hex;
  }();
  const std::string unsignedPath = dir.Write("plain.exe", image);
  std::vector<uint8_t> signedImage = image;
  // SignPe changes the copy in place, so image stays unsigned.
  SignPe(signedImage);
  const std::string signedPath = dir.Write("signed.exe", signedImage);
  const std::string abc = dir.Write("abc.txt", {'a', 'b', 'c'});
  const std::string empty = dir.Write("empty.bin", {});
  // An overlay of 1 MiB of zeros and a tail of text, the zeros once written
  // and once a hole.
  std::vector<uint8_t> dense = image;
  // resize fills the new 1048576 bytes with zeros.
  dense.resize(image.size() + (1u << 20));
  const std::string tail = "the tail after the hole";
  dense.insert(dense.end(), tail.begin(), tail.end());
  const std::string densePath = dir.Write("dense.exe", dense);
  const std::string sparsePath = dir.Write("sparse.exe", image);
  // Extending the file with truncate leaves a hole of the same length that reads as zeros; the
  // appended tail then makes the file equal in size and content to dense.
  ASSERT_EQ(::truncate(sparsePath.c_str(), static_cast<off_t>(dense.size() - tail.size())), 0);
  std::ofstream(sparsePath, std::ios::binary | std::ios::app) << tail;
  const ProgramRun r = Dump({"--json", "--hash", "authentihash,ssdeep", unsignedPath, signedPath, abc, empty, densePath, sparsePath});
  EXPECT_EQ(r.status, 0);
  const std::vector<json> j = Objects(r.out);
  ASSERT_EQ(j.size(), 6u);
  EXPECT_EQ(j[0]["ssdeep"], kPlainSsdeep);
  EXPECT_EQ(j[0]["authentihash"], kPlainAuthentihash);
  // The golden constant agrees with a digest computed independently of the dump.
  EXPECT_EQ(j[0]["authentihash"], plainDigest);
  EXPECT_EQ(j[1]["authentihash"], kPlainAuthentihash);  // the signature is not hashed
  // ssdeep covers every byte, the signature included, so it differs between the signed and
  // unsigned files.
  EXPECT_NE(j[1]["ssdeep"], j[0]["ssdeep"]);
  EXPECT_EQ(j[2]["ssdeep"], "3:uG:uG");
  // A file that is not an image still gets an ssdeep, but its authentihash is null.
  EXPECT_TRUE(j[2]["authentihash"].is_null());
  EXPECT_EQ(j[3]["ssdeep"], "3::");
  EXPECT_TRUE(j[3]["authentihash"].is_null());
  EXPECT_EQ(j[4]["ssdeep"], kDenseSsdeep);
  EXPECT_EQ(j[4]["authentihash"], kDenseAuthentihash);
  // The hole must hash exactly as the written zeros do.
  EXPECT_EQ(j[5]["ssdeep"], kDenseSsdeep);
  EXPECT_EQ(j[5]["authentihash"], kDenseAuthentihash);
  EXPECT_FALSE(j[0].contains("md5"));
  ExpectValidJson(r.out);

  // The text view, after the page's MD5 line, in the order of the other digests.
  const std::vector<std::string> lines = Lines(Dump({signedPath, "--hash", "authentihash,ssdeep"}).out);
  const auto md5Line = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("文件 MD5 : ", 0) == 0; });
  ASSERT_LT(md5Line + 2, lines.end());
  EXPECT_EQ(md5Line[1], "ssdeep : " + j[1]["ssdeep"].get<std::string>());
  EXPECT_EQ(md5Line[2], std::string("authentihash : ") + kPlainAuthentihash);
  const std::vector<std::string> notPe = Lines(Dump({abc, "--hash", "authentihash"}).out);
  // For a file that is not PE, the text view prints the label with an empty value.
  EXPECT_NE(std::find(notPe.begin(), notPe.end(), "authentihash : "), notPe.end());

  // Rejected lists: a repeated name, an unknown name and a trailing comma.
  for (const char* list : {"ssdeep,ssdeep", "tlsh", "authentihash,"}) {
    SCOPED_TRACE(list);
    EXPECT_EQ(Dump({"--json", "--hash", list, abc}).status, 2);
  }
}

// Descriptors that import no function give the empty hash, not the MD5 of an
// empty text (as pefile gives it); no import table gives none at all. Both
// are what the schema allows.
TEST(JsonDump, ImportHashOfNoImportedFunctionsIsEmpty) {
  PeSpec spec = ThreeSectionSpec();
  spec.importSection = 1;
  spec.imports = {{"kernel32.dll", {}}};
  TempDir dir;
  const ProgramRun r = Dump({"--json", "--hash", "imphash", dir.Write("app.exe", BuildPe(spec)),
                             dir.Write("none.exe", BuildPe(ThreeSectionSpec()))});
  EXPECT_EQ(r.status, 0);
  const std::vector<json> objects = Objects(r.out);
  ASSERT_EQ(objects.size(), 2u);
  // A descriptor that imports no function gives "", while no import table at all gives null.
  EXPECT_EQ(objects[0]["imphash"], "");
  EXPECT_TRUE(objects[1]["imphash"].is_null());
  ExpectValidJson(r.out);
}

// Names that hold DEL, C1 controls (U+0085 is a line break) or the line and
// paragraph separators: escaped in every JSON the dump writes, so that one
// object is one line for every reader (the schema check splits each line as
// Python's str.splitlines() does), and read back as they are; the text spells
// them out as it spells every control.
TEST(JsonDump, NamesWithLineBreaksAndControlsStayOnTheirLine) {
  PeSpec spec = ResourceRelocSpec(PE_32);
  spec.relocSection = -1;
  // The DEL byte in a section name must be escaped, too.
  spec.sections[1].name = ".r\x7F";
  spec.importSection = 1;
  spec.imports = {{"a\x7F.dll", {{"F\x7Fn", 0, 0}}}};
  const std::u16string resource = u"N\u0085L\u2028P\u2029D\u007F";
  // The UTF-8 form of the UTF-16 resource name above, which is what parsing the JSON must give
  // back.
  const std::string resourceUtf8 = "N\xC2\x85L\xE2\x80\xA8P\xE2\x80\xA9" "D\x7F";
  spec.resources = {{{0, resource}, {1, {}}, 1033, std::vector<uint8_t>(8, 1), 0}};
  TempDir dir;
  const std::string path = dir.Write("lines.exe", BuildPe(spec));
  // Returns true if the output holds any of DEL, U+0085, U+2028 or U+2029 unescaped, in their
  // UTF-8 bytes.
  const auto raw = [](const std::string& out) {
    for (const char* c : {"\x7F", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"})
      if (out.find(c) != std::string::npos) return true;
    return false;
  };

  const ProgramRun r = Dump({"--json", path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(raw(r.out));
  // The resource name is written with uppercase hex escapes, while the section name below uses
  // lowercase: the two spellings JsonText offers.
  EXPECT_NE(r.out.find(R"("N\u0085L\u2028P\u2029D\u007F")"), std::string::npos);
  EXPECT_NE(r.out.find(R"(".r\u007f")"), std::string::npos) << "the named fields' spelling";
  const json j = json::parse(r.out);
  // Escaping is lossless: parsing restores the original bytes.
  EXPECT_EQ(j["sections"][1]["Name"], ".r\x7F");
  EXPECT_EQ(j["imports"][0]["dll"], "a\x7F.dll");
  EXPECT_EQ(j["imports"][0]["thunks"][0]["name"], "F\x7Fn");
  EXPECT_EQ(j["resources"]["types"][0]["name"], resourceUtf8);
  ExpectValidJson(r.out);

  // The --json-pages view must escape the same characters and also stay on one line; its resource
  // entry is the path name/1/1033.
  const ProgramRun pages = Dump({"--json-pages", path});
  EXPECT_EQ(pages.status, 0) << pages.err;
  EXPECT_FALSE(raw(pages.out));
  EXPECT_EQ(Lines(pages.out).size(), 1u);
  EXPECT_EQ(json::parse(pages.out)["resources"][0][0], resourceUtf8 + "/1/1033");

  const ProgramRun text = Dump({path});
  EXPECT_FALSE(raw(text.out));
  EXPECT_NE(text.out.find("\nN\\u0085L\\u2028P\\u2029D\\x7F/1/1033\t"), std::string::npos) << text.out;
}

// A path that is not UTF-8 comes with U+FFFD in "path" and exactly in
// "pathBytes" (hex), from which the file opens again; a UTF-8 path has null.
TEST(JsonDump, APathThatIsNotUtf8ComesAsItsBytesToo) {
  TempDir dir;
  const std::string latin1 = dir.Write("caf\xE9.exe", BuildPe(ThreeSectionSpec()));
  const std::string utf8 = dir.Write("caf\xC3\xA9.exe", BuildPe(ThreeSectionSpec()));
  // The two files named on the command line plus the same two found again by -r give four objects.
  const ProgramRun r = Dump({"--json", latin1, utf8, "-r", dir.path()});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<json> j = Objects(r.out);
  ASSERT_EQ(j.size(), 4u);
  for (const json& o : j) {
    SCOPED_TRACE(o["path"].get<std::string>());
    EXPECT_EQ(o["status"], "pe");
    if (o["pathBytes"].is_null()) {
      EXPECT_EQ(o["path"], utf8);
      continue;
    }
    // The byte 0xE9 is not valid UTF-8 on its own, so "path" holds U+FFFD in its place.
    EXPECT_EQ(o["path"], dir.path() + "/caf\xEF\xBF\xBD.exe");
    const std::string hex = o["pathBytes"];
    std::string bytes;
    // pathBytes is decoded two hex digits at a time and must give back the exact path bytes.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    EXPECT_EQ(bytes, latin1);
    EXPECT_EQ(hex.size(), 2 * latin1.size());
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
  }
  ExpectValidJson(r.out);
}

TEST(JsonDump, ManyFilesInOrderWithWorkers) {
  TempDir dir;
  ASSERT_EQ(::mkdir(dir.File("tree").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(dir.File("tree/sub").c_str(), 0700), 0);
  const std::string first = dir.Write("first.exe", BuildPe(ThreeSectionSpec()));
  std::vector<std::string> expected{first};
  for (int i = 0; i < 12; ++i) {
    // For example, i = 1 gives "b.dll" built from ImportExportSpec(PE_64), and i = 3 gives "d.dll"
    // built from ThreeSectionSpec.
    const std::string name = "tree/" + std::string(1, char('a' + i)) + (i % 2 ? ".dll" : ".exe");
    expected.push_back(dir.Write(name, BuildPe(i % 3 ? ImportExportSpec(i % 2 ? PE_64 : PE_32) : ThreeSectionSpec())));
  }
  // Each link points at the other, so opening either one fails; both are still listed as files.
  ASSERT_EQ(::symlink("loop-b", dir.File("tree/sub/loop-a").c_str()), 0);
  ASSERT_EQ(::symlink("loop-a", dir.File("tree/sub/loop-b").c_str()), 0);
  expected.push_back(dir.File("tree/sub/loop-a"));
  expected.push_back(dir.File("tree/sub/loop-b"));
  expected.push_back(dir.Write("tree/sub/notes.txt", {'h', 'i'}));
  // Without -L the link is not followed, so it has no place in expected.
  ASSERT_EQ(::symlink("..", dir.File("tree/sub/up").c_str()), 0);  // a link to a directory is not followed
  const std::string last = dir.Write("last.exe", BuildPe(ThreeSectionSpec(PE_64)));
  expected.push_back(last);

  // The expected order is first (0), tree files a to l (1 to 12), sub's loop-a and loop-b (13,
  // 14), notes.txt (15) and last (16); four workers must keep that order.
  const ProgramRun many = Dump({"--json", "-j", "4", first, "-r", dir.File("tree"), last});
  EXPECT_EQ(many.status, 1) << many.err;  // the two links in a loop cannot be read
  // Errors are reported only in the JSON, not on stderr.
  EXPECT_EQ(many.err, "");
  const std::vector<json> j = Objects(many.out);
  ASSERT_EQ(j.size(), expected.size());
  for (size_t i = 0; i < j.size(); ++i) EXPECT_EQ(j[i]["path"], expected[i]);
  EXPECT_EQ(j[15]["status"], "not-pe");
  for (size_t i : {13u, 14u}) {
    EXPECT_EQ(j[i]["status"], "error");
    EXPECT_EQ(j[i]["reason"], "Too many levels of symbolic links") << "a loop, not a missing file";
  }
  EXPECT_EQ(j.back()["format"], "pe64");
  // One worker must give byte-identical output.
  EXPECT_EQ(Dump({"--json", "-j", "1", first, "-r", dir.File("tree"), last}).out, many.out);
  ExpectValidJson(many.out);

  // -L follows the link to a directory, but never round a loop.
  ::unlink(dir.File("tree/sub/loop-a").c_str());
  ::unlink(dir.File("tree/sub/loop-b").c_str());
  EXPECT_EQ(Dump({"--json", "-r", dir.File("tree")}).status, 0) << "a link to a directory is no error";
  const std::vector<json> followed = Objects(Dump({"--json", "-L", "-r", dir.File("tree")}).out);
  // Following the up link reaches an ancestor of tree, which is reported as one error object
  // instead of being walked again.
  ASSERT_EQ(followed.size(), 14u) << "tree's 13 files, and the link back up to tree";
  EXPECT_EQ(followed[13]["path"], dir.File("tree/sub/up"));
  EXPECT_EQ(followed[13]["reason"], "a symbolic link loop: the directory contains itself");
  ::unlink(dir.File("tree/sub/up").c_str());
  const ProgramRun unlisted = Dump({"--json", "-r", dir.File("nothing-here")});
  EXPECT_EQ(unlisted.status, 1);
  // A directory that cannot be listed still gives one object, whose reason starts with this
  // prefix.
  EXPECT_EQ(json::parse(unlisted.out)["reason"].get<std::string>().rfind("cannot list the directory: ", 0), 0u);

  // Usage errors give status 2: several files without --json, -r without --json, -j of 0 or not a
  // number, -r with no directory, no file at all, --json-pages with two files, and -j without
  // --json.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {first, last}, {"-r", dir.path()}, {"--json", "-j", "0", first}, {"--json", "-j", "x", first},
           {"--json", "-r"}, {"--json"}, {"--json-pages", first, last}, {"-j", "2", first}}) {
    EXPECT_EQ(Dump(args).status, 2);
  }
}

TEST(JsonDump, WriteErrorsAreReported) {
  TempDir dir;
  const std::string path = dir.Write("app.exe", BuildPe(ImportExportSpec()));
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {path}, {path, "--json"}, {path, "--json-pages"}, {path, "--dump", "dos"}, {"--json", "-r", dir.path()}}) {
    SCOPED_TRACE(args.back());
    // Every write to /dev/full fails with ENOSPC, so each output mode must report a single message
    // and exit with 1.
    const ProgramRun r = RunProgram(QUILLET_DUMP, args, "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quillet-dump: cannot write the output: No space left on device\n");
  }
  // The add-section tool must report a write failure the same way.
  const ProgramRun r = RunProgram(QUILLET_ADDSECTION, {path, "new", "100", "--no-backup"}, "/dev/full");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "quillet-addsection: cannot write the output: No space left on device\n");
}

TEST(JsonDump, EveryCorpusFileValidates) {
  const char* corpus = std::getenv("QUILLET_CORPUS_DIR");
  // The test is skipped when the variable is unset or empty.
  if (corpus == nullptr || *corpus == '\0') GTEST_SKIP() << "QUILLET_CORPUS_DIR is not set: no corpus to check against the schema";
  const ProgramRun r = Dump({"--json", "--hash", "md5,sha1,sha256,imphash", "-r", corpus});
  // Status 1 (some files unreadable) is allowed; only a usage error fails the test.
  EXPECT_NE(r.status, 2) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(r.out.empty());
  ExpectValidJson(r.out);
}
