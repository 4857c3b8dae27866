// quillet-dump --json for the directories beyond the pages (TLS, debug, load
// configuration, delay and bound imports, exceptions, CLR, COFF symbols) and
// the header flags: exact values from the fixture builders, null where the
// image has none, and where a table was cut, why. Every output is checked
// against the schema.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "DirectoryBuilders.h"
#include "PeBuilder.h"
#include "RunProgram.h"
#include "SchemaCheck.h"

namespace {

using nlohmann::json;

// The eight top-level members that an image without those directories must still carry, each as
// null; the check needs both contains and is_null, so a missing key fails just as a filled one
// does.
constexpr const char* kDirectoryKeys[] = {"tls", "debug", "loadConfig", "delayImports", "boundImports", "exceptions",
                                          "clr", "coffSymbols"};

// Dumps images as JSON and keeps every line for one schema check at the end.
class Dumper {
 public:
  // The schema check runs once, when the Dumper goes out of scope at the end of its test, over the
  // stdout of every run joined in the order the runs were made.
  ~Dumper() { ExpectValidJson(m_all); }

  // Each call writes a new file (image0.exe, image1.exe, ...) so earlier images stay on disk,
  // requires exit status 0, keeps the raw output for the schema check and returns it parsed;
  // output that is not JSON makes json::parse throw and fails the test.
  json Of(const std::vector<uint8_t>& bytes) {
    const std::string path = m_dir.Write("image" + std::to_string(m_count++) + ".exe", bytes);
    const ProgramRun r = RunProgram(QUILLET_DUMP, {"--json", path});
    EXPECT_EQ(r.status, 0) << r.err;
    m_all += r.out;
    return json::parse(r.out);
  }
  // Builds the image from its spec and dumps it as above.
  json Of(const PeSpec& spec) { return Of(BuildPe(spec)); }

 private:
  TempDir m_dir;
  // Every run's output appended in turn; the destructor checks it all against the schema.
  std::string m_all;
  // Next number for the file name, so two images in one test never share a path.
  int m_count = 0;
};

// Takes the bytes by value, so the caller's vector stays whole; a size below the current one cuts
// the file there.
std::vector<uint8_t> CutAt(std::vector<uint8_t> bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

}  // namespace

TEST(DirectoryJson, NullWhereTheImageHasNone) {
  Dumper d;
  // A 64-bit three-section image has none of the eight directories, and the output still says
  // schemaVersion 2.
  const json pe = d.Of(ThreeSectionSpec(PE_64));
  EXPECT_EQ(pe["schemaVersion"], 2);
  for (const char* key : kDirectoryKeys) EXPECT_TRUE(pe.contains(key) && pe[key].is_null()) << key;
  // Four bytes, "MZ" and two zeros: too short for any headers, yet the run must exit 0 and still
  // list each directory key as null.
  const json text = d.Of(std::vector<uint8_t>{'M', 'Z', 0, 0});
  for (const char* key : kDirectoryKeys) EXPECT_TRUE(text.contains(key) && text[key].is_null()) << key;
}

TEST(DirectoryJson, HeaderFlagsAndLongSectionNames) {
  Dumper d;
  std::vector<uint32_t> offsets;
  // One symbol and one long section name; the builder reports in offsets where ".debug_info" lies
  // in the string table, and "/" followed by that offset is the COFF way for a section header to
  // name it.
  PeSpec spec = CoffSymbolImage({{"main", 0x10, 1, 0x20, 2, 0}}, {".debug_info"}, &offsets);
  spec.sections[1].name = "/" + std::to_string(offsets[0]);
  const json j = d.Of(spec);
  EXPECT_EQ(j["fileHeader"]["MachineName"], "IMAGE_FILE_MACHINE_I386");
  EXPECT_EQ(j["fileHeader"]["CharacteristicsNames"],
            json::parse(R"(["IMAGE_FILE_RELOCS_STRIPPED","IMAGE_FILE_EXECUTABLE_IMAGE","IMAGE_FILE_LINE_NUMS_STRIPPED",
                "IMAGE_FILE_LOCAL_SYMS_STRIPPED","IMAGE_FILE_32BIT_MACHINE"])"));
  EXPECT_EQ(j["optionalHeader"]["SubsystemName"], "IMAGE_SUBSYSTEM_WINDOWS_CUI");
  EXPECT_EQ(j["optionalHeader"]["DllCharacteristicsNames"], json::array());
  const json& text = j["sections"][0];
  EXPECT_TRUE(text["longName"].is_null());
  EXPECT_EQ(text["CharacteristicsNames"],
            json::parse(R"(["IMAGE_SCN_CNT_CODE","IMAGE_SCN_MEM_EXECUTE","IMAGE_SCN_MEM_READ"])"));
  // Name keeps the "/offset" form as written in the header; longName is the string it points at.
  EXPECT_EQ(j["sections"][1]["Name"], "/" + std::to_string(offsets[0]));
  EXPECT_EQ(j["sections"][1]["longName"], ".debug_info");

  // A section header cut by the end of the file has no names.
  const std::vector<uint8_t> whole = BuildPe(ThreeSectionSpec());
  // 0x80 for the PE header offset, 24 for the signature and file header, 0xE0 for the optional
  // header and 40 for the first section header, then 20 of the second's 40 bytes: the file ends at
  // 0x1B4, halfway through the second header.
  const json cut = d.Of(CutAt(whole, 0x80 + 24 + 0xE0 + 40 + 20));
  EXPECT_TRUE(cut["sections"][1]["longName"].is_null());
  EXPECT_TRUE(cut["sections"][1]["CharacteristicsNames"].is_null());
}

TEST(DirectoryJson, TlsCallbacks) {
  Dumper d;
  for (int kind : {PE_32, PE_64}) {
    SCOPED_TRACE(kind);
    // The callbacks are given as VAs, so each is the image base plus an RVA.
    const uint64_t base = DefaultImageBase(kind);
    const json tls = d.Of(TlsSpec(kind, {base + 0x1010, base + 0x1020, base + 0x3004}))["tls"];
    EXPECT_EQ(tls["directory"]["VirtualAddress"], kDirsRva);
    EXPECT_EQ(tls["fileOffset"], kDirsRaw);
    EXPECT_EQ(tls["StartAddressOfRawData"], base + 0x3000);
    EXPECT_EQ(tls["AddressOfCallBacks"], base + kDirsRva + 0x40);
    // The hex form agrees with the number above: 0x140000000 + 0x4040 for PE64, 0x400000 + 0x4040
    // for PE32, so the callback array sits 0x40 past the directory.
    EXPECT_EQ(tls["AddressOfCallBacksHex"], kind == PE_64 ? "0x140004040" : "0x404040");
    EXPECT_EQ(tls["SizeOfZeroFill"], 0x20);
    EXPECT_EQ(tls["Characteristics"], 0x00300000);
    // "complete" means the reader met the zero entry that ends the callback array.
    EXPECT_EQ(tls["callbacksEnd"], "complete");
    ASSERT_EQ(tls["callbacks"].size(), 3u);
    EXPECT_EQ(tls["callbacks"][0]["va"], base + 0x1010);
    EXPECT_EQ(tls["callbacks"][0]["rva"], 0x1010);
    EXPECT_EQ(tls["callbacks"][0]["section"], ".text");
    // The third callback, base + 0x3004, lies in .data, not .text.
    EXPECT_EQ(tls["callbacks"][2]["section"], ".data");
  }
  // An array without its zero entry runs to the end of the file and says so.
  const json endless = d.Of(TlsSpec(PE_64, {DefaultImageBase(PE_64) + 0x1010}, /*terminated=*/false))["tls"];
  // Without the zero entry, the reader keeps taking 8-byte pointers until the file ends and
  // reports "pastFile".
  EXPECT_EQ(endless["callbacksEnd"], "pastFile");
  // The array starts 0x40 into a 0x1000-byte area, so (0x1000 - 0x40) / 8 = 504 pointers fit
  // before the end.
  EXPECT_EQ(endless["callbacks"].size(), (0x1000u - 0x40) / 8);
  // The callbacks are findings too.
  bool found = false;
  const json one = d.Of(TlsSpec(PE_32, {0x401010}));
  // The callbacks also appear among the anomalies, under the id "tls-callbacks".
  for (const json& f : one["anomalies"]) found = found || f["id"] == "tls-callbacks";
  EXPECT_TRUE(found);
}

TEST(DirectoryJson, DebugEntriesAndCodeView) {
  Dumper d;
  // The first three GUID fields are stored little-endian: bytes 78 56 34 12 read as 12345678, BC
  // 9A as 9ABC, F0 DE as DEF0, which is the order the expected string shows.
  const std::array<uint8_t, 16> guid = {0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE,
                                        0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  // Four entries: type 2 (CodeView) twice, once RSDS and once NB10, type 16 (repro) and type 99,
  // which has no name.
  const json dbg = d.Of(DebugSpec(PE_64, {{2, CodeViewRsds(guid, 7, "C:\\build\\app.pdb")},
                                          {16, ReproData(std::vector<uint8_t>(4, 0xAB))},
                                          {2, CodeViewNb10(0x3C0FFEE0, 3, "old.pdb")},
                                          {99, {1, 2}}}))["debug"];
  EXPECT_EQ(dbg["end"], "complete");
  ASSERT_EQ(dbg["entries"].size(), 4u);
  const json& rsds = dbg["entries"][0];
  EXPECT_EQ(rsds["fileOffset"], kDirsRaw);
  EXPECT_EQ(rsds["Type"], 2);
  EXPECT_EQ(rsds["typeName"], "CODEVIEW");
  EXPECT_EQ(rsds["dataOffset"], rsds["PointerToRawData"]);
  // An RSDS record has a GUID and no Signature or Offset, so those two are null rather than 0.
  EXPECT_EQ(rsds["codeView"], json::parse(R"({"format":"RSDS","guid":"{12345678-9ABC-DEF0-0123-456789ABCDEF}",
      "Signature":null,"Offset":null,"Age":7,"PdbFileName":"C:\\build\\app.pdb"})"));
  EXPECT_TRUE(rsds["reproHash"].is_null());
  EXPECT_EQ(dbg["entries"][1]["typeName"], "REPRO");
  // The repro hash is the entry's data in lowercase hex: four bytes of 0xAB give "abababab".
  EXPECT_EQ(dbg["entries"][1]["reproHash"], "abababab");
  EXPECT_EQ(dbg["entries"][2]["codeView"]["format"], "NB10");
  EXPECT_EQ(dbg["entries"][2]["codeView"]["Signature"], 0x3C0FFEE0);
  // An unknown type has neither a name nor CodeView data, and both are null.
  EXPECT_TRUE(dbg["entries"][3]["typeName"].is_null());
  EXPECT_TRUE(dbg["entries"][3]["codeView"].is_null());

  PeSpec past = DebugSpec(PE_32, {{13, {1, 2, 3, 4}}});
  // Directory 6 is the debug directory; its Size is pushed far past the end of the file.
  past.directories[6] = {kDirsRva, 0x7FFFFFF0};
  const json cut = d.Of(past)["debug"];
  EXPECT_EQ(cut["end"], "pastFile");
  // Entries are 28 bytes, so the 0x1000 bytes before the file ends hold 146 whole entries; the
  // reader stops there and says "pastFile".
  EXPECT_EQ(cut["entries"].size(), 0x1000u / 28);
}

TEST(DirectoryJson, LoadConfigForItsDeclaredSize) {
  Dumper d;
  LoadConfigSpec spec;
  spec.securityCookie = 0x00403000;
  spec.seHandlers = {0x1010, 0x1040};
  spec.guardFlags = 0x10000500;
  spec.guardFunctions = {0x1000, 0x1100};
  const json lc = d.Of(LoadConfigImage(PE_32, spec))["loadConfig"];
  EXPECT_EQ(lc["end"], "complete");
  // The declared Size fits in the directory's size.
  EXPECT_EQ(lc["sizeExceedsDirectory"], false);
  EXPECT_EQ(lc["Size"], 0xC0);
  EXPECT_EQ(lc["SecurityCookie"], 0x00403000);
  // The hex form drops leading zeros: 0x00403000 prints as "0x403000".
  EXPECT_EQ(lc["SecurityCookieHex"], "0x403000");
  EXPECT_EQ(lc["GuardMemcpyFunctionPointer"], 0);
  EXPECT_EQ(lc["CodeIntegrity"], json::parse(R"({"Flags":0,"Catalog":0,"CatalogOffset":0,"Reserved":0})"));
  EXPECT_EQ(lc["GuardFlagsNames"],
            json::parse(R"(["IMAGE_GUARD_CF_INSTRUMENTED","IMAGE_GUARD_CF_FUNCTION_TABLE_PRESENT"])"));
  // 0x1010 and 0x1040 appear as 4112 and 4160, one per 4-byte slot.
  EXPECT_EQ(lc["seHandlers"], json::parse(R"({"end":"complete","count":2,"stride":4,"rvas":[4112,4160],"flags":[]})"));
  EXPECT_EQ(lc["guardCFFunctions"]["rvas"], json::parse("[4096,4352]"));
  EXPECT_EQ(lc["guardCFFunctions"]["flags"], json::parse("[1,2]"));
  // A table the image does not have is null, not an empty object.
  EXPECT_TRUE(lc["guardLongJumpTargets"].is_null());

  // A declared Size past its directory: the loader reads the declared Size,
  // and the fields past it are null, not 0.
  LoadConfigSpec small;
  // The structure claims 0x48 bytes while the directory gives it only 0x40.
  small.size = 0x48;
  small.directorySize = 0x40;
  const json cut = d.Of(LoadConfigImage(PE_64, small))["loadConfig"];
  EXPECT_EQ(cut["sizeExceedsDirectory"], true);
  EXPECT_EQ(cut["Size"], 0x48);
  EXPECT_EQ(cut["ProcessAffinityMask"], 0);  // at 0x40, the last field Size holds
  // ProcessHeapFlags follows ProcessAffinityMask and starts at 0x48, so it lies past the declared
  // Size and is null.
  EXPECT_TRUE(cut["ProcessHeapFlags"].is_null());
  EXPECT_TRUE(cut["SecurityCookie"].is_null());
  EXPECT_TRUE(cut["SecurityCookieHex"].is_null());
  // Nested members past the declared Size are null as well.
  EXPECT_TRUE(cut["CodeIntegrity"]["Flags"].is_null());
  EXPECT_TRUE(cut["GuardFlagsNames"].is_null());
}

TEST(DirectoryJson, DelayAndBoundImports) {
  Dumper d;
  // One DLL with two imports: one by name with hint 0x20F, one by ordinal 17 with an empty name.
  const std::vector<ImportSpec> dlls = {{"USER32.dll", {{"MessageBoxW", 0x20F, 0}, {"", 0, 17}}, false}};
  for (bool rvaBased : {true, false}) {
    SCOPED_TRACE(rvaBased);
    const json t = d.Of(DelayImportImage(PE_32, dlls, rvaBased))["delayImports"];
    EXPECT_EQ(t["end"], "complete");
    ASSERT_EQ(t["descriptors"].size(), 1u);
    const json& desc = t["descriptors"][0];
    EXPECT_EQ(desc["rvaBased"], rvaBased);
    // Attributes is 1 exactly when the descriptor holds RVAs rather than VAs.
    EXPECT_EQ(desc["Attributes"], rvaBased ? 1 : 0);
    EXPECT_EQ(desc["dll"], "USER32.dll");
    ASSERT_EQ(desc["functions"].size(), 2u);
    EXPECT_EQ(desc["functions"][0]["name"], "MessageBoxW");
    EXPECT_EQ(desc["functions"][0]["hint"], 0x20F);
    EXPECT_EQ(desc["functions"][0]["iatValue"], 0x401000);
    EXPECT_TRUE(desc["functions"][1]["name"].is_null());
    EXPECT_EQ(desc["functions"][1]["ordinal"], 17);
    // An import by ordinal sets the top bit: 0x80000000 | 17 = 0x80000011.
    EXPECT_EQ(desc["functions"][1]["valueHex"], "0x80000011");
  }

  const json b = d.Of(BoundImportImage(PE_32, {{"KERNEL32.dll", 0x4A5BC60F, {{"NTDLL.DLL", 0x4A5BDADB}}},
                                                {"USER32.dll", 0x4A5BDB3B, {}}}))["boundImports"];
  EXPECT_EQ(b["end"], "complete");
  EXPECT_EQ(b["fileOffset"], kBoundImportAt);
  ASSERT_EQ(b["descriptors"].size(), 2u);
  EXPECT_EQ(b["descriptors"][0]["moduleName"], "KERNEL32.dll");
  EXPECT_EQ(b["descriptors"][0]["TimeDateStamp"], 0x4A5BC60F);
  EXPECT_EQ(b["descriptors"][0]["NumberOfModuleForwarderRefs"], 1);
  EXPECT_EQ(b["descriptors"][0]["forwarders"][0]["moduleName"], "NTDLL.DLL");
  // A module without forwarders has an empty array, not null.
  EXPECT_EQ(b["descriptors"][1]["forwarders"], json::array());
}

TEST(DirectoryJson, ExceptionEntriesWithUnwindInformation) {
  Dumper d;
  // Machine 0x8664 (AMD64) with ten function entries.
  const json x64 = d.Of(ExceptionSpec(0x8664, 10))["exceptions"];
  EXPECT_EQ(x64["end"], "complete");
  EXPECT_EQ(x64["form"], "x64");
  EXPECT_EQ(x64["fileOffset"], 0x600);
  EXPECT_EQ(x64["count"], 10);
  ASSERT_EQ(x64["entries"].size(), 10u);
  // Begin, end, unwind RVA; version, flags (EHANDLER), prolog, codes, frame register and offset, handler.
  EXPECT_EQ(x64["entries"][3], json::parse("[4102,4104,4352,1,1,4,2,5,2,4224]"));

  // Machine 0xAA64 (ARM64): entries of 8 bytes instead of 12.
  const json arm = d.Of(ExceptionSpec(0xAA64, 4))["exceptions"];
  EXPECT_EQ(arm["form"], "arm");
  EXPECT_EQ(arm["entrySize"], 8);
  ASSERT_EQ(arm["entries"].size(), 4u);
  EXPECT_EQ(arm["entries"][0][2], false);
  EXPECT_EQ(arm["entries"][1][2], true);

  // A directory whose size ends inside an entry leaves that entry out.
  PeSpec partial = ExceptionSpec(0x8664, 10);
  // Directory 3 is the exception directory; 12 * 4 + 5 = 53 bytes is four whole 12-byte entries
  // and 5 bytes of a fifth.
  partial.directories[3].Size = 12 * 4 + 5;
  const json cut = d.Of(partial)["exceptions"];
  EXPECT_EQ(cut["end"], "partialEntry");
  // The partial fifth entry is dropped, leaving four.
  EXPECT_EQ(cut["entries"].size(), 4u);
}

TEST(DirectoryJson, ClrHeaderAndMetadata) {
  Dumper d;
  ClrSpec spec;
  // 0x9 is ILONLY (0x1) together with STRONGNAMESIGNED (0x8), the two names expected below.
  spec.flags = 0x00000009;
  const json clr = d.Of(ClrImage(spec))["clr"];
  EXPECT_EQ(clr["end"], "complete");
  const json& h = clr["header"];
  // cb, the header's own size, is 72 bytes.
  EXPECT_EQ(h["cb"], 72);
  EXPECT_EQ(h["MajorRuntimeVersion"], 2);
  EXPECT_EQ(h["FlagsNames"], json::parse(R"(["COMIMAGE_FLAGS_ILONLY","COMIMAGE_FLAGS_STRONGNAMESIGNED"])"));
  EXPECT_EQ(h["EntryPointTokenOrRva"], 0x06000001);
  EXPECT_EQ(h["StrongNameSignature"]["Size"], 0x80);
  const json& md = clr["metadata"];
  EXPECT_EQ(md["end"], "complete");
  // The metadata root lies 0x100 past the start of the directories' raw data.
  EXPECT_EQ(md["fileOffset"], kDirsRaw + 0x100);
  EXPECT_EQ(md["Version"], "v4.0.30319");
  EXPECT_EQ(md["Streams"], 5);
  ASSERT_EQ(md["streams"].size(), 5u);
  EXPECT_EQ(md["streams"][1]["Name"], "#Strings");
  EXPECT_EQ(md["streams"][1]["Size"], 16);
  // Table index 1 is TypeRef, with 12 rows in this fixture.
  EXPECT_EQ(md["tables"]["rows"][1], json::parse(R"({"index":1,"name":"TypeRef","rows":12})"));
  EXPECT_EQ(md["tables"]["cut"], false);

  // A root that claims 65,535 streams: the headers stop where the metadata ends.
  spec.streamCount = 0xFFFF;
  const json huge = d.Of(ClrImage(spec))["clr"]["metadata"];
  EXPECT_EQ(huge["end"], "pastMetadata");
  // Streams keeps the claimed count, while the streams array holds only the headers that fit.
  EXPECT_EQ(huge["Streams"], 0xFFFF);
  EXPECT_LT(huge["streams"].size(), 0xFFFFu);
}

TEST(DirectoryJson, CoffSymbols) {
  Dumper d;
  // The .file symbol carries one auxiliary record, so the three symbols take four table slots.
  const std::vector<CoffSymbolSpec> symbols = {{".file", 0, -2, 0, 103, 1},
                                               {"main", 0x10, 1, 0x20, 2, 0},
                                               {"a_rather_long_symbol_name", 0x40, 1, 0x20, 2, 0}};
  const json t = d.Of(CoffSymbolImage(symbols))["coffSymbols"];
  EXPECT_EQ(t["end"], "complete");
  // NumberOfSymbols counts the auxiliary record too: 3 symbols + 1 aux = 4.
  EXPECT_EQ(t["NumberOfSymbols"], 4);
  EXPECT_EQ(t["count"], 4);
  EXPECT_EQ(t["stringTable"]["end"], "complete");
  // Each row starts with the symbol's slot in the table, so indexes run 0, 2, 3, skipping the slot
  // that the .file aux record takes; the rest repeat the spec's fields in its own order.
  EXPECT_EQ(t["symbols"], json::parse(R"([[0,".file",0,-2,0,103,1],[2,"main",16,1,32,2,0],
      [3,"a_rather_long_symbol_name",64,1,32,2,0]])"));

  // With 0x7FFFFFFF as the last argument, the string table is reported as running past the end of
  // the file.
  const json past = d.Of(CoffSymbolImage(symbols, {}, nullptr, 0x7FFFFFFF))["coffSymbols"];
  EXPECT_EQ(past["stringTable"]["end"], "pastFile");
  EXPECT_EQ(past["symbols"][2][1], "a_rather_long_symbol_name");  // the names in the file stay whole
}
