// quillet-dump --disasm: the listing as tab-separated lines, the places WHERE
// names, the JSON member against the schema, and the refusals.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "CodeFixtures.h"
#include "DirectoryBuilders.h"
#include "RunProgram.h"
#include "SchemaCheck.h"

using nlohmann::json;

namespace {

// Runs quillet-dump with the given arguments and keeps its status, stdout and stderr.
ProgramRun Dump(const std::vector<std::string>& args) { return RunProgram(QUILLET_DUMP, args); }

}  // namespace

TEST(DisasmDump, LinesFromTheEntryAnExportAnRvaAndATlsCallback) {
  TempDir dir;
  const std::string path = dir.Write("app.exe", BuildPe(CodeSpec(PE_32)));
  const ProgramRun entry = Dump({path, "--disasm", "entry", "--count", "4"});
  EXPECT_EQ(entry.status, 0) << entry.err;
  EXPECT_EQ(entry.err, "");
  // Each line is VA, bytes, instruction and a name for what it touches: the string at 0x4020C0,
  // the import behind the IAT slot 0x402010, the export Alpha at 0x401020; the lone byte 0x8D
  // comes out as "db" with an empty name.
  EXPECT_EQ(entry.out,
            "00401000\t68 C0 20 40 00\tpush 0x4020c0\t\"Hello, code\"\n"
            "00401005\tFF 15 10 20 40 00\tcall dword ptr [0x402010]\tKERNEL32.dll!ExitProcess\n"
            "0040100B\tE8 10 00 00 00\tcall 0x401020\tAlpha\n"
            "00401010\t8D\tdb 0x8d\t\n");
  // The same place by export, by RVA; --count before --disasm.
  const std::string alpha = "00401020\tFF 15 14 20 40 00\tcall dword ptr [0x402014]\tKERNEL32.dll!#16\n";
  // An export name, an RVA with "0x" and an RVA without it all lead to 0x1020, and --count may
  // come before --disasm.
  EXPECT_EQ(Dump({path, "--disasm", "export:Alpha", "--count", "1"}).out, alpha);
  EXPECT_EQ(Dump({path, "--count", "1", "--disasm", "0x1020"}).out, alpha);
  EXPECT_EQ(Dump({path, "--disasm", "1020", "--count", "1"}).out, alpha);
  // 32 instructions unless --count says otherwise.
  const ProgramRun many = Dump({path, "--disasm", "entry"});
  // Without --count the listing has 32 lines, one per instruction.
  EXPECT_EQ(std::count(many.out.begin(), many.out.end(), '\n'), 32);

  const uint64_t base = DefaultImageBase(PE_32);
  const std::string tlsPath = dir.Write("tls.exe", BuildPe(TlsSpec(PE_32, {base + 0x1010})));
  // "tls:0" is the first TLS callback, at base + 0x1010, so the listing starts at VA 00401010.
  const ProgramRun tls = Dump({tlsPath, "--disasm", "tls:0", "--count", "1"});
  EXPECT_EQ(tls.status, 0) << tls.err;
  EXPECT_EQ(tls.out.substr(0, 9), "00401010\t");
}

TEST(DisasmDump, PlacesThatNameNoCodeAreErrors) {
  TempDir dir;
  const std::string path = dir.Write("app.exe", BuildPe(CodeSpec(PE_64)));
  PeSpec lost = CodeSpec(PE_64);
  // 0x9000 lies in no section, so "entry" cannot be listed.
  lost.entryPoint = 0x9000;  // in no section
  const std::string lostPath = dir.Write("lost.exe", BuildPe(lost));
  const std::string notPe = dir.Write("note.txt", std::vector<uint8_t>{'h', 'i'});
  struct Case {
    std::vector<std::string> args;
    const char* problem;
  };
  // Each place that names no code exits 1 with nothing on stdout and the reason on stderr.
  for (const Case& c : std::vector<Case>{
           {{path, "--disasm", "export:Gamma"}, "no such export"},
           {{path, "--disasm", "tls:0"}, "no such TLS callback"},
           {{lostPath, "--disasm", "entry"}, "the address lies in no section of the image"},
           {{notPe, "--disasm", "entry"}, "not a PE file"},
       }) {
    SCOPED_TRACE(c.args[2]);
    const ProgramRun r = Dump(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.problem), std::string::npos) << r.err;
  }
  // A listing that ends early says why, and is still a listing.
  const ProgramRun tail = Dump({path, "--disasm", "0x1DFE", "--count", "5"});
  // A listing cut short by the end of the section's bytes still exits 0 and keeps the line it did
  // decode; the reason goes to stderr.
  EXPECT_EQ(tail.status, 0);
  EXPECT_EQ(std::count(tail.out.begin(), tail.out.end(), '\n'), 1);
  EXPECT_NE(tail.err.find("the section's bytes end"), std::string::npos) << tail.err;
  // Usage errors.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {path, "--disasm", "start"}, {path, "--disasm", "0x123456789"}, {path, "--disasm", "tls:x"},
           {path, "--disasm", "entry", "--count", "0"}, {path, "--count", "3"}, {path, "--disasm", "entry", "--rva", "1000"},
           {path, path, "--disasm", "entry"}, {"--json-pages", path, "--disasm", "entry"}}) {
    // Each of these exits 2: an unknown place, an RVA over 8 digits, a TLS index that is not a
    // number, a count of 0, --count or --rva alongside --disasm, two paths, and --json-pages with
    // --disasm.
    EXPECT_EQ(Dump(args).status, 2) << args[1] << " " << args[2];
  }
}

TEST(DisasmDump, JsonMemberFollowsTheSchema) {
  TempDir dir;
  std::string all;
  for (const int kind : {PE_32, PE_64}) {
    SCOPED_TRACE(kind);
    const std::string path = dir.Write(kind == PE_64 ? "lib.dll" : "app.exe", BuildPe(CodeSpec(kind)));
    const ProgramRun plain = Dump({"--json", path});
    // Without --disasm the JSON has no disassembly member at all.
    EXPECT_FALSE(json::parse(plain.out).contains("disassembly"));
    const ProgramRun r = Dump({"--json", path, "--disasm", "export:Alpha", "--count", "3"});
    EXPECT_EQ(r.status, 0) << r.err;
    all += r.out;
    const json j = json::parse(r.out);
    // The usual object is all there, the member beside it.
    json usual = j;
    usual.erase("disassembly");
    // Taking out the member leaves exactly the plain --json object.
    EXPECT_EQ(usual, json::parse(plain.out));
    const json& d = j["disassembly"];
    EXPECT_EQ(d["machine"], kind == PE_64 ? "amd64" : "i386");
    EXPECT_EQ(d["start"], 0x1020);
    EXPECT_EQ(d["end"], "count");
    ASSERT_EQ(d["instructions"].size(), 3u);
    const json& call = d["instructions"][0];
    EXPECT_EQ(call["rva"], 0x1020);
    EXPECT_EQ(call["va"], (kind == PE_64 ? 0x140000000ull : 0x400000ull) + 0x1020);
    EXPECT_EQ(call["fileOffset"], 0x420);
    // The 64-bit call is RIP-relative: the next instruction is at 0x1026, and 0x1026 + 0xFF2 =
    // 0x2018, the target below; the 32-bit one holds the absolute VA 0x402014, RVA 0x2014.
    EXPECT_EQ(call["bytes"], kind == PE_64 ? "ff15f20f0000" : "ff1514204000");
    EXPECT_EQ(call["mnemonic"], "call");
    EXPECT_EQ(call["target"], kind == PE_64 ? 0x2018 : 0x2014);
    EXPECT_EQ(call["targetName"], "KERNEL32.dll!#16");
    // An instruction with no target has null for both the target and its name.
    EXPECT_EQ(d["instructions"][1]["target"], nullptr);
    EXPECT_EQ(d["instructions"][1]["targetName"], nullptr);
    EXPECT_EQ(d["instructions"][2]["targetName"], "KERNEL32.dll!ExitProcess");
  }
  // No entry point in a section, and a name that is not there.
  PeSpec lost = CodeSpec(PE_64);
  lost.entryPoint = 0x9000;
  const std::string lostPath = dir.Write("lost.exe", BuildPe(lost));
  const ProgramRun noCode = Dump({"--json", lostPath, "--disasm", "entry"});
  EXPECT_EQ(noCode.status, 1);
  // An entry point in no section exits 1, yet stdout is still JSON, with end "notCode".
  EXPECT_EQ(json::parse(noCode.out)["disassembly"]["end"], "notCode");
  all += noCode.out;
  const ProgramRun noName = Dump({"--json", lostPath, "--disasm", "export:Gamma"});
  EXPECT_EQ(noName.status, 1);
  // An export that does not exist leaves the disassembly member null.
  EXPECT_TRUE(json::parse(noName.out)["disassembly"].is_null());
  all += noName.out;
  // Every JSON output of this test, including the failing runs, is checked against the schema.
  ExpectValidJson(all);
}
