// The code decoder: instructions and their named targets on both forms, what
// does not decode, the loader view's zero tail, the ends (section, file,
// budget, count), starts outside the image and machines not decoded, and the
// names from TLS callbacks and the exception table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "CodeFixtures.h"
#include "DirectoryBuilders.h"
#include "WalkImage.h"
#include "code/CodeReader.h"
#include "format/PeFile.h"

namespace {

// One expected instruction: target is nullopt where the instruction names no address, and name is
// empty where the target has no name.
struct Row {
  uint32_t rva;
  const char* text;
  std::optional<uint32_t> target;
  const char* name;
};

void ExpectRows(const CodeListing& listing, const std::vector<Row>& rows) {
  // The count is asserted first so the loop below never indexes past the listing; SCOPED_TRACE
  // tags each failure with the expected text.
  ASSERT_EQ(listing.instructions.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].text);
    const CodeInstruction& insn = listing.instructions[i];
    EXPECT_EQ(insn.rva, rows[i].rva);
    EXPECT_EQ(insn.text, rows[i].text);
    EXPECT_EQ(insn.target, rows[i].target);
    EXPECT_EQ(insn.targetName, rows[i].name);
  }
}

// Members are built in declaration order: the image first, then the names read from its parser,
// then the reader given both; reordering them would hand names or reader an unbuilt parser.
struct Decoded {
  explicit Decoded(const PeSpec& spec) : img(spec), names(img.parser), reader(img.parser, names) {}
  WalkImage img;
  CodeNames names;
  CodeReader reader;
};

}  // namespace

TEST(CodeReader, NamesImportsExportsAndTextsOnPe64) {
  Decoded d(CodeSpec(PE_64));
  // Decode takes a start RVA and an instruction count; stopping after 13 instructions gives end
  // kCount.
  const CodeListing listing = d.reader.Decode(0x1000, 13);
  EXPECT_EQ(listing.machine, 0x8664);
  EXPECT_EQ(listing.end, CodeListing::kCount);
  ExpectRows(listing, {
      {0x1000, "sub rsp, 0x28", std::nullopt, ""},
      {0x1004, "lea rcx, [0x1400020c0]", 0x20C0, "\"Hello, code\""},
      {0x100B, "call qword ptr [0x140002010]", 0x2010, "KERNEL32.dll!ExitProcess"},
      {0x1011, "call 0x140001020", 0x1020, "Alpha"},
      {0x1016, "db 0x8d", std::nullopt, ""},
      {0x1017, "ret", std::nullopt, ""},
      {0x1018, "lea rdx, [0x1400020e0]", 0x20E0, "L\"Wide text\""},
      {0x101F, "ret", std::nullopt, ""},
      {0x1020, "call qword ptr [0x140002018]", 0x2018, "KERNEL32.dll!#16"},
      {0x1026, "ret", std::nullopt, ""},
      {0x1027, "call 0x140001030", 0x1030, "KERNEL32.dll!ExitProcess"},
      {0x102C, "ret", std::nullopt, ""},
      {0x102D, "nop", std::nullopt, ""},
  });
  const CodeInstruction& first = listing.instructions[0];
  // VA is the image base 0x140000000 plus the RVA, and the file offset is where .text's raw data
  // begins, 0x400.
  EXPECT_EQ(first.va, 0x140001000u);
  EXPECT_EQ(first.fileOffset, 0x400u);
  EXPECT_EQ(first.length, 4);
  EXPECT_EQ(first.mnemonic, "sub");
  // A byte that starts no instruction is listed alone as db with decoded false, and decoding goes
  // on at the next byte.
  EXPECT_FALSE(listing.instructions[4].decoded);
  EXPECT_EQ(listing.instructions[4].mnemonic, "db");
  // Labels where known functions start: the entry (and Beta), Alpha.
  ASSERT_NE(first.label, nullptr);
  EXPECT_EQ(*first.label, "Beta");
  ASSERT_NE(listing.instructions[8].label, nullptr);
  EXPECT_EQ(*listing.instructions[8].label, "Alpha");
  // Instructions not at a known function start carry no label.
  EXPECT_EQ(listing.instructions[1].label, nullptr);
}

TEST(CodeReader, NamesImportsExportsTextsAndTablesOnPe32) {
  Decoded d(CodeSpec(PE_32));
  const CodeListing listing = d.reader.Decode(0x1000, 9);
  EXPECT_EQ(listing.machine, 0x14C);
  // On PE32 the base is 0x400000; the jump through the table at 0x2300 gets a target but no name.
  ExpectRows(listing, {
      {0x1000, "push 0x4020c0", 0x20C0, "\"Hello, code\""},
      {0x1005, "call dword ptr [0x402010]", 0x2010, "KERNEL32.dll!ExitProcess"},
      {0x100B, "call 0x401020", 0x1020, "Alpha"},
      {0x1010, "db 0x8d", std::nullopt, ""},
      {0x1011, "ret", std::nullopt, ""},
      {0x1012, "push 0x4020e0", 0x20E0, "L\"Wide text\""},
      {0x1017, "jmp dword ptr [eax*4+0x402300]", 0x2300, ""},
      {0x101E, "ret", std::nullopt, ""},
      {0x101F, "nop", std::nullopt, ""},
  });
  // The ordinal import and the thunk.
  const CodeListing alpha = d.reader.Decode(0x1020, 3);
  ExpectRows(alpha, {
      {0x1020, "call dword ptr [0x402014]", 0x2014, "KERNEL32.dll!#16"},
      {0x1026, "ret", std::nullopt, ""},
      {0x1027, "call 0x401030", 0x1030, "KERNEL32.dll!ExitProcess"},
  });
}

TEST(CodeReader, TheVirtualTailIsZerosAndTheSectionEndsDecoding) {
  // .text holds 0x200 bytes of raw data and 0xE00 in memory.
  PeSpec spec = CodeSpec(PE_64);
  const auto code = spec.patch;
  spec.patch = [code](std::vector<uint8_t>& b) {
    code(b);
    // .text's raw data ends at file offset 0x600, RVA 0x1200, so these bytes are RVAs 0x11FD to
    // 0x11FF; the call's displacement is zero and its target is the next instruction, 0x11FE + 5 =
    // 0x1203.
    b[0x5FD] = 0x90;
    b[0x5FE] = 0xE8;  // a call whose last 3 bytes are the tail's zeros
    b[0x5FF] = 0x00;
  };
  Decoded d(spec);
  const CodeListing listing = d.reader.Decode(0x11FD, 100000);
  EXPECT_EQ(listing.end, CodeListing::kSectionEnd);
  ASSERT_GE(listing.instructions.size(), 3u);
  const CodeInstruction& call = listing.instructions[1];
  EXPECT_EQ(call.text, "call 0x140001203");
  EXPECT_EQ(call.fileOffset, 0x5FEu);
  const CodeInstruction& tail = listing.instructions[2];
  EXPECT_EQ(tail.rva, 0x1203u);
  EXPECT_EQ(tail.text, "add byte ptr [rax], al");
  // Instructions in the virtual tail have no file offset, as no raw byte backs them.
  EXPECT_FALSE(tail.fileOffset);
  const CodeInstruction& last = listing.instructions.back();
  // Decoding stops exactly at .text's virtual end, 0x1000 + 0xE00.
  EXPECT_EQ(last.rva + last.length, 0x1E00u);
  // A budget stops sooner, and so does a count.
  EXPECT_EQ(d.reader.Decode(0x1000, 100000, 0x10).end, CodeListing::kBudget);
  EXPECT_EQ(d.reader.Decode(0x1000, 100000, 0x10).instructions.back().rva, 0x100Bu);
}

TEST(CodeReader, CodeRunningPastTheFileEndsWhereTheFileDoes) {
  for (int kind : {PE_32, PE_64}) {
    SCOPED_TRACE(kind);
    PeSpec spec = CodeSpec(kind);
    const auto code = spec.patch;
    spec.patch = [code](std::vector<uint8_t>& b) {
      code(b);
      b[0x5EE] = 0xE8;  // a call cut by the end of the file
      b[0x5EF] = 0x00;
      // With the file ending at 0x5F0 the call lacks its displacement, so each of its bytes is
      // listed as db and the listing ends kPastFile, not kSectionEnd.
      b.resize(0x5F0);
    };
    Decoded d(spec);
    // RVA 0x11E0 is file offset 0x5E0, so the file's last byte, 0x5EF, is RVA 0x11EF.
    const CodeListing listing = d.reader.Decode(0x11E0, 100);
    EXPECT_EQ(listing.end, CodeListing::kPastFile);
    ASSERT_GE(listing.instructions.size(), 2u);
    const CodeInstruction& last = listing.instructions.back();
    EXPECT_EQ(last.rva, 0x11EFu);
    EXPECT_EQ(last.text, "db 0x00");
    EXPECT_EQ(last.fileOffset, 0x5EFu);
    EXPECT_EQ(listing.instructions[listing.instructions.size() - 2].text, "db 0xe8");
  }
}

TEST(CodeReader, StartsOutsideTheImageAndMachinesNotDecoded) {
  Decoded d(CodeSpec(PE_32));
  const CodeListing outside = d.reader.Decode(0x9000, 10);
  // An RVA beyond the image gives kNotCode and an empty listing.
  EXPECT_EQ(outside.end, CodeListing::kNotCode);
  EXPECT_TRUE(outside.instructions.empty());
  PeSpec spec = CodeSpec(PE_32);
  spec.machine = 0x0200;  // IA-64
  Decoded other(spec);
  // For a machine without a decoder, Decodes is false and any Decode call ends kNotDecoded;
  // MachineName falls back to the code in four hex digits.
  EXPECT_FALSE(other.reader.Decodes());
  EXPECT_EQ(other.reader.Decode(0x1000, 10).end, CodeListing::kNotDecoded);
  EXPECT_EQ(MachineName(0x0200), "0x0200");
}

TEST(CodeReader, Arm64BranchesAndWordsThatDoNotDecode) {
  PeSpec spec = CodeSpec(PE_64);
  spec.machine = 0xAA64;
  const auto code = spec.patch;
  spec.patch = [code](std::vector<uint8_t>& b) {
    code(b);
    // The bl word carries an offset of 8 instructions, 8 * 4 = 0x20 bytes past 0x1000, reaching
    // the same Alpha as on x64.
    const std::vector<uint8_t> arm = {0x08, 0x00, 0x00, 0x94,   // bl 0x1020
                                      0xFF, 0xFF, 0xFF, 0xFF,   // no instruction
                                      0xC0, 0x03, 0x5F, 0xD6};  // ret
    PutBytes(b, 0x400, arm.data(), arm.size());
  };
  Decoded d(spec);
  const CodeListing listing = d.reader.Decode(0x1000, 3);
  ASSERT_EQ(listing.instructions.size(), 3u);
  EXPECT_EQ(listing.instructions[0].mnemonic, "bl");
  EXPECT_EQ(listing.instructions[0].target, 0x1020u);
  EXPECT_EQ(listing.instructions[0].targetName, "Alpha");
  // An ARM64 word that does not decode is listed as its four bytes with length 4, so the next
  // instruction stays word-aligned.
  EXPECT_EQ(listing.instructions[1].text, "db 0xff, 0xff, 0xff, 0xff");
  EXPECT_EQ(listing.instructions[1].length, 4);
  EXPECT_EQ(listing.instructions[2].text, "ret");
  EXPECT_EQ(MachineName(listing.machine), "arm64");
}

TEST(CodeNames, TlsCallbacksAndExceptionStartsAreLabels) {
  // The callback is given as a VA; the label it gets is at RVA 0x1010, and the entry keeps its own
  // label at 0x1000.
  WalkImage tls(TlsSpec(PE_64, {DefaultImageBase(PE_64) + 0x1010}));
  const CodeNames fromTls(tls.parser);
  ASSERT_NE(fromTls.LabelAt(0x1010), nullptr);
  EXPECT_EQ(*fromTls.LabelAt(0x1010), "tls_callback_0");
  EXPECT_EQ(*fromTls.LabelAt(0x1000), "entry");

  WalkImage pdata(ExceptionSpec(0x8664, 3));
  const CodeNames fromPdata(pdata.parser);
  // Every start FunctionStarts reports must have a label.
  const std::vector<uint32_t> starts = fromPdata.FunctionStarts();
  EXPECT_GE(starts.size(), 3u);
  for (uint32_t rva : starts) ASSERT_NE(fromPdata.LabelAt(rva), nullptr);
}

// Every known start of every hostile file decodes within its section and the
// file (under the sanitizers: without a read outside the mapping).
TEST(CodeReader, EveryKnownStartOfTheCorpusDecodes) {
  // The corpus comes from this variable; without it, or with no files under it, the test is
  // skipped rather than failed.
  const char* dir = std::getenv("QUILLET_CORPUS_DIR");
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  if (dir != nullptr && *dir != '\0')
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec))
      if (e.is_regular_file()) files.push_back(e.path());
  if (files.empty()) {
    std::cout << "[ corpus  ] QUILLET_CORPUS_DIR is not set (or holds no files): the code of the corpus was not decoded\n";
    GTEST_SKIP() << "QUILLET_CORPUS_DIR is not set";
  }
  size_t starts = 0, instructions = 0;
  for (const std::filesystem::path& path : files) {
    SCOPED_TRACE(path.string());
    CPeFile file;
    file.Load(path.string());
    CPeParser p;
    p.Attach(file.Kind(), file.Base(), file.FileSize());
    const CodeNames names(p);
    CodeReader reader(p, names);
    std::vector<uint32_t> from = names.FunctionStarts();
    // At most 2000 starts per file bound the run time, then RVA 0, 0x1000 and 0xFFFFFFFF are added
    // as starts that may lie outside any section.
    if (from.size() > 2000) from.resize(2000);
    for (uint32_t rva : {0u, 0x1000u, 0xFFFFFFFFu}) from.push_back(rva);
    for (uint32_t rva : from) {
      ++starts;
      // Each start decodes at most 64 instructions within a budget of 0x10000 bytes.
      const CodeListing listing = reader.Decode(rva, 64, 1u << 16);
      for (const CodeInstruction& insn : listing.instructions) {
        ++instructions;
        ASSERT_GE(insn.length, 1);
        // Instructions from a virtual tail have no file offset; those that have one must lie
        // inside the file.
        if (insn.fileOffset) {
          ASSERT_LT(*insn.fileOffset, file.FileSize());
        }
      }
    }
    file.Close();
  }
  std::cout << "[ corpus  ] " << files.size() << " files, " << starts << " starts, " << instructions << " instructions\n";
}

TEST(CodeNames, ALongNameIsCutForEverySlot) {
  PeSpec spec = ImportExportSpec(PE_32);
  const auto imports = spec.patch;
  spec.patch = [imports](std::vector<uint8_t>& b) {
    imports(b);
    // The DLL name runs from 0x20A0 to the end of .rdata's raw data, over
    // the import's hint and name.
    std::fill(b.begin() + 0x6A0, b.begin() + 0x800, 'D');
  };
  WalkImage img(spec);
  const CodeNames names(img.parser);
  // Both slots' names begin with the overrun DLL name, and each is cut to exactly kMaxNameLength.
  for (uint32_t slot : {0x2010u, 0x2014u}) {
    ASSERT_NE(names.At(slot), nullptr);
    EXPECT_EQ(names.At(slot)->text.size(), CodeNames::kMaxNameLength);
    EXPECT_EQ(names.At(slot)->text.substr(0, 3), "DDD");
  }
}
