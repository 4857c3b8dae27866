// quillet-dump as a script sees it: the exact text, the JSON, the dumps, the
// exit status.
#include <gtest/gtest.h>

#include <algorithm>

#include "TerminalText.h"

#include "Md5.h"
#include "PeBuilder.h"
#include "RunProgram.h"

namespace {

// Runs quillet-dump with the given arguments and keeps its status, stdout and stderr.
ProgramRun Dump(const std::vector<std::string>& args) { return RunProgram(QUILLET_DUMP, args); }

// Md5Text's result in uppercase, with its last character dropped to match the dump's MD5 line; an
// empty result stays empty.
std::string UpperMd5(const std::string& path) {
  std::string md5 = Md5Text(path);
  for (char& c : md5) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!md5.empty()) md5.pop_back();
  return md5;
}

}  // namespace

TEST(Dump, AllPagesOfAPe32File) {
  TempDir dir;
  const std::string path = dir.Write("app.exe", BuildPe(ImportExportSpec(PE_32)));
  const ProgramRun r = Dump({path});
  EXPECT_EQ(r.status, 0);
  // The lines in the order the tool prints them: summary, DOS and file header fields, optional
  // header fields, MD5, then the section and directory tables.
  std::vector<std::string> expected = {
      "PE 32 文件，exe 格式。文件大小：2560 字节。",
      "头尺寸\t00000040", "Stub\t00000040", "CS\t00000000", "IP\t00000000", "SS\t00000000", "SP\t000000B8",
      "节表数\t00000003", "时间戳\t5024CD05", "可选头大小\t000000E0", "文件属性\t0000010F",
      "SizeOfCode\t00000200", "Entry\t00001000", "SectionAlign\t00001000", "SizeOfImage\t00004000",
      "ImageBase\t00400000", "FileAlign\t00000200", "BaseOfCode\t00001000", "SizeOfHead\t00000400",
      "CheckSum\t00000000", "BaseOfData\t00002000",
      "文件 MD5 : " + UpperMd5(path),
      "[Section]",
      ".text  \t00001000  \t00000E00  \t00000400  \t00000200  \t60000020",
      ".rdata  \t00002000  \t00000100  \t00000600  \t00000200  \t40000040",
      ".data  \t00003000  \t00000080  \t00000800  \t00000200  \tC0000040",
      "[Data Dic]",
      "ExportTable  \t00003000  \t00000060",
      "ImportTable  \t00002000  \t00000028"};
  // The other fourteen directories are all zero; the names are written as the tool prints them.
  for (const char* name : {"Resourse", "Exception", "Security", "Relocation", "Debug", "CopyRight", "Globalptr",
                           "TlsTable", "LoadConfig", "BoundImport", "IAT", "EelayImport", "COM", "Reserved"})
    expected.push_back(std::string(name) + "  \t00000000  \t00000000");
  // The second thunk, 0x80000010, is an import by ordinal 16: it has no hint ("-") and its ordinal
  // stands where a name would.
  for (const char* line : {"[Import]",
                           "KERNEL32.dll\t00002050\t00000000\t00000000\t000020A0\t00002010",
                           "\t00002050\t000020B0\t00000126\tExitProcess",
                           "\t00002054\t80000010\t-\t00000010",
                           "[Export]",
                           "Characteristics\t00000000", "TimeDateStamp\t00000000", "nName\t0000305B",
                           "nBase\t00000001", "NumOfFunctions\t00000003", "NumOfNames\t00000002",
                           "AddrOfFunctions\t00003028", "AddrOfNames\t00003040", "AddrOfNameOrder\t00003048",
                           "00000001\t00003056\tBeta",
                           "00000003\t00003050\tAlpha", "[Resource]", "[Reloc]",
                           "[Header Flags]", "Machine\t0000014C IMAGE_FILE_MACHINE_I386",
                           "Characteristics\t0000010F IMAGE_FILE_RELOCS_STRIPPED IMAGE_FILE_EXECUTABLE_IMAGE "
                           "IMAGE_FILE_LINE_NUMS_STRIPPED IMAGE_FILE_LOCAL_SYMS_STRIPPED IMAGE_FILE_32BIT_MACHINE",
                           "Subsystem\t00000003 IMAGE_SUBSYSTEM_WINDOWS_CUI", "DllCharacteristics\t00000000",
                           ".text\t\t60000020\tIMAGE_SCN_CNT_CODE IMAGE_SCN_MEM_EXECUTE IMAGE_SCN_MEM_READ",
                           ".rdata\t\t40000040\tIMAGE_SCN_CNT_INITIALIZED_DATA IMAGE_SCN_MEM_READ",
                           ".data\t\tC0000040\tIMAGE_SCN_CNT_INITIALIZED_DATA IMAGE_SCN_MEM_READ IMAGE_SCN_MEM_WRITE"})
    expected.push_back(line);
  std::vector<std::string> lines = Lines(r.out);
  // Then where the file came from and what is odd: nothing but the checksum
  // and the sections' entropy on this file.
  ASSERT_GT(lines.size(), expected.size());
  // Whatever comes after the expected lines is checked on its own below, since the checksum line
  // holds a computed value.
  const std::vector<std::string> provenance(lines.begin() + static_cast<long>(expected.size()), lines.end());
  lines.resize(expected.size());
  EXPECT_EQ(lines, expected);
  // Checksum heading and line, Rich, Overlay and Entropy headings, three entropy lines,
  // Certificates, Anomalies: 10 lines.
  ASSERT_EQ(provenance.size(), 10u);
  EXPECT_EQ(provenance[0], "[Checksum]");
  EXPECT_EQ(provenance[1].substr(0, 9), "00000000\t");
  // The line is the stored sum, a tab and a computed value that is not pinned here (columns 9 to
  // 16), then "\tzero".
  EXPECT_EQ(provenance[1].substr(17), "\tzero");
  EXPECT_EQ(std::vector<std::string>(provenance.begin() + 2, provenance.begin() + 5),
            (std::vector<std::string>{"[Rich]", "[Overlay]", "[Entropy]"}));
  EXPECT_EQ(provenance[5].substr(0, 6), ".text\t");
  EXPECT_EQ(provenance[6].substr(0, 7), ".rdata\t");
  EXPECT_EQ(provenance[7].substr(0, 6), ".data\t");
  EXPECT_EQ(provenance[8], "[Certificates]");
  EXPECT_EQ(provenance[9], "[Anomalies]");
  EXPECT_EQ(r.err, "");
}

TEST(Dump, PagesJsonOfAPe64File) {
  TempDir dir;
  const std::string path = dir.Write("lib.dll", BuildPe(ImportExportSpec(PE_64)));
  const ProgramRun r = Dump({path, "--json-pages"});
  EXPECT_EQ(r.status, 0);
  const std::string& j = r.out;
  // rfind with position 0 matches only at the start, so this checks the output begins with the
  // path, kind 3 and the 64-bit summary.
  EXPECT_EQ(j.rfind("{\"path\":\"" + path + "\",\"kind\":3,\"summary\":\"PE 64 文件，dll 格式。文件大小：2560 字节。\","
                    "\"headers\":[[\"头尺寸\",\"00000040\"],", 0), 0u) << j;
  // The 64-bit ImageBase prints with 9 digits, not padded to 8.
  EXPECT_NE(j.find("[\"ImageBase\",\"140000000\"],[\"FileAlign\",\"00000200\"]"), std::string::npos);
  // A PE32+ optional header has no BaseOfData, so the key is absent.
  EXPECT_EQ(j.find("BaseOfData"), std::string::npos);
  EXPECT_NE(j.find("\"sections\":[[\".text  \",\"00001000  \",\"00000E00  \",\"00000400  \",\"00000200  \",\"60000020\"],"),
            std::string::npos);
  EXPECT_NE(j.find("\"directories\":[[\"ExportTable  \",\"00003000  \",\"00000060\"],[\"ImportTable  \",\"00002000  \",\"00000028\"],"),
            std::string::npos);
  EXPECT_NE(j.find("\"imports\":[{\"descriptor\":[\"KERNEL32.dll\",\"00002050\",\"00000000\",\"00000000\",\"000020A0\",\"00002010\"],"
                   "\"thunks\":[[\"00002050\",\"000020B0\",\"00000126\",\"ExitProcess\"],"
                   "[\"00002058\",\"8000000000000010\",\"-\",\"00000010\"]]}],"),
            std::string::npos) << j;
  EXPECT_NE(j.find("\"exportDirectory\":[[\"Characteristics\",\"00000000\"],[\"TimeDateStamp\",\"00000000\"],"
                   "[\"nName\",\"0000305B\"],[\"nBase\",\"00000001\"],[\"NumOfFunctions\",\"00000003\"],"
                   "[\"NumOfNames\",\"00000002\"],[\"AddrOfFunctions\",\"00003028\"],[\"AddrOfNames\",\"00003040\"],"
                   "[\"AddrOfNameOrder\",\"00003048\"]],"
                   "\"exports\":[[\"00000001\",\"00003056\",\"Beta\"],[\"00000003\",\"00003050\",\"Alpha\"]],"
                   "\"resources\":[],\"relocations\":[],\"md5\":\"" + UpperMd5(path) + "\"}\n"),
            std::string::npos) << j;
}

TEST(Dump, PagesJsonOfFilesWithoutPeHeadersAndHostileText) {
  TempDir dir;
  PeSpec spec = ThreeSectionSpec();
  spec.kind = PE_DOS;
  const std::string dos = dir.Write("stub.com", BuildPe(spec));
  ProgramRun r = Dump({dos, "--json-pages"});
  EXPECT_EQ(r.status, 0);
  // A DOS image is kind 1.
  EXPECT_NE(r.out.find("\"kind\":1,"), std::string::npos);
  // After the DOS header fields every array is empty, and the md5 field follows.
  EXPECT_NE(r.out.find("[\"SP\",\"000000B8\"]],\"sections\":[],\"directories\":[],\"imports\":[],"
                       "\"exportDirectory\":[],\"exports\":[],\"resources\":[],\"relocations\":[],\"md5\":\""),
            std::string::npos) << r.out;

  // A missing file exits 1 but still writes the JSON object: kind -1, the reason in the summary,
  // empty headers and an empty md5.
  r = Dump({dir.File("missing.exe"), "--json-pages"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("\"kind\":-1,\"summary\":\"要打开的文件不存在，"), std::string::npos);
  EXPECT_NE(r.out.find("\"headers\":[],"), std::string::npos);
  EXPECT_NE(r.out.find("\"md5\":\"\"}"), std::string::npos);

  // A section name with a quote, a control character and a byte that is not
  // code page 936 text; a path that is not UTF-8.
  spec = ThreeSectionSpec();
  // A quote, the control character 0x01 and the byte 0xFF, which is not text in code page 936.
  spec.sections[0].name = "a\"\x01\xFF";
  const std::string odd = dir.Write("odd\xFF.exe", BuildPe(spec));
  r = Dump({odd, "--json-pages"});
  EXPECT_EQ(r.status, 0);
  // The path's 0xFF byte comes out as U+FFFD (EF BF BD in UTF-8).
  EXPECT_NE(r.out.find("\"path\":\"" + dir.path() + "/odd\xEF\xBF\xBD.exe\""), std::string::npos);
  EXPECT_NE(r.out.find("[\"a\\\"\\u0001\xEF\xBF\xBD  \","), std::string::npos) << r.out;
}

// A file that cannot be shown: the status line says why, and the MD5 line
// stays empty, as the viewer's does.
// A load that failed says why; an empty file was still read (all of
// nothing) and has the digest of the empty message, a directory none.
TEST(Dump, FailedLoadSaysWhyAndOnlyAnEmptyFileHasADigest) {
  // The empty file has the digest of the empty message; a directory cannot be read and has none.
  TempDir dir;
  const struct {
    std::string path, status, md5;
  } cases[] = {
      {dir.Write("empty.exe", {}), "读取文件失败，exe 格式。文件大小：0 字节。（an empty file）",
       "D41D8CD98F00B204E9800998ECF8427E"},
      {dir.path(), "（is a directory）", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const ProgramRun r = Dump({c.path});
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_GE(lines.size(), 2u) << r.err;
    // Only the end of the status line is compared, since its start depends on the path.
    EXPECT_TRUE(lines[0].ends_with(c.status)) << lines[0];
    EXPECT_EQ(lines[1], "文件 MD5 : " + c.md5);
    // The same line when other digests are asked for, and theirs beside it.
    const std::vector<std::string> hashed = Lines(Dump({c.path, "--hash", "md5,sha1"}).out);
    ASSERT_GE(hashed.size(), 3u);
    EXPECT_EQ(hashed[1], "文件 MD5 : " + c.md5);
    // SHA-1 of the empty message for the empty file; an empty value for the directory, like its
    // MD5.
    EXPECT_EQ(hashed[2], "SHA-1 : " + std::string(c.md5.empty() ? "" : "da39a3ee5e6b4b0d3255bfef95601890afd80709"));
  }
}

TEST(Dump, HeaderDumps) {
  TempDir dir;
  const std::string path = dir.Write("app.exe", BuildPe(ThreeSectionSpec()));
  const struct {
    const char* area;
    size_t rows;
  } areas[] = {{"dos", 4}, {"file", 2}, {"optional", 15}, {"nt", 16}, {"sections", 8}, {"directories", 9}};
  for (const auto& a : areas) {
    SCOPED_TRACE(a.area);
    const ProgramRun r = Dump({path, "--dump", a.area});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Lines(r.out).size(), a.rows);
  }
  // The file header begins at 0x84, so the first row is blank for 0x80 to 0x83; " - " splits each
  // row into two halves of 8 bytes, and the 20 bytes end at 0x98, halfway through the second row.
  EXPECT_EQ(Dump({path, "--dump", "file"}).out,
            "00000080\t             4C 01 03 00 - 05 CD 24 50 00 00 00 00 \t    L.....$P....\n"
            "00000090\t 00 00 00 00 E0 00 0F 01 \t........\n");

  PeSpec spec = ThreeSectionSpec();
  spec.kind = PE_DOS;
  const std::string dos = dir.Write("stub.exe", BuildPe(spec));
  EXPECT_EQ(Lines(Dump({dos, "--dump", "dos"}).out).size(), 4u);
  // A DOS image has none of the PE headers, so every PE area prints nothing.
  for (const char* area : {"file", "optional", "nt", "sections", "directories"}) EXPECT_EQ(Dump({dos, "--dump", area}).out, "");
}

TEST(Dump, ConverterAndUsage) {
  TempDir dir;
  const std::string path = dir.Write("app.exe", BuildPe(ThreeSectionSpec()));
  const auto lines = Lines(Dump({path, "--rva", "1000"}).out);
  ASSERT_GE(lines.size(), 3u);
  // RVA 0x1000 lies at the start of .text, whose raw data begins at 0x400, so FOA is 0x400 and VA
  // is 0x400000 + 0x1000.
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{"FOA:\t00000400", "VA:\t00401000", "所在区段:\t.text"}));

  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {path, path}, {path, "--bogus"}, {path, "--dump"}, {path, "--dump", ""}, {path, "--rva"},
           {path, "--json", "--rva", "1000"}, {path, "--json", "--dump", "dos"}, {path, "--extract-icons"},
           {path, "--json", "--extract-icons", "d"}, {path, "--json-pages", "--extract-icons", "d"},
           {path, "--dump", "dos", "--extract-icons", "d"}, {path, "--rva", "0", "--extract-icons", "d"},
           {path, "--hash", "md5", "--extract-icons", "d"}, {path, "--hash", "md5", "--dump", "VERSION"}}) {
    const ProgramRun r = Dump(args);
    // A usage error exits 2, writes nothing to stdout and puts the usage text at the start of
    // stderr.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("usage: quillet-dump FILE", 0), 0u);
  }
  // A file that is missing is a failure, status 1, not a usage error.
  EXPECT_EQ(Dump({dir.File("missing.exe")}).status, 1);

  // A malformed RVA is said and exits 2; one that no section holds is said too.
  for (const char* bad : {"G", "", "0x", "FFFFFFFFF", "1 0", "0x123456789"}) {
    const ProgramRun r = Dump({path, "--rva", bad});
    // Empty input, a bare "0x", nine digits with or without "0x", a letter past F or a blank
    // inside all count as malformed.
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_EQ(r.out, "") << bad;
    EXPECT_NE(r.err.find("not a hexadecimal RVA of 1 to 8 digits"), std::string::npos) << r.err;
  }
  // The headers lie at RVA 0 as in the file.
  // "0x" and blanks around the value are read as the window's converter reads them.
  for (const char* rva : {"10", "0x10", " 10 "})
    EXPECT_NE(Dump({path, "--rva", rva}).out.find("所在区段:\t(PE头)"), std::string::npos) << rva;
  // Well-formed RVAs far past SizeOfImage 0x4000 exit 1 with the value named on stderr.
  for (const char* outside : {"FFFFFF00", "FFFFFFFF"}) {
    const ProgramRun r = Dump({path, "--rva", outside});
    EXPECT_EQ(r.status, 1) << outside;
    EXPECT_NE(r.err.find(": --rva " + std::string(outside) + ": not in any section"), std::string::npos) << r.err;
  }
}

// Control characters of a hostile file never reach the terminal as they
// are, C1 controls in UTF-8 (U+009B is a CSI) included.
TEST(Dump, ControlCharactersAreEscaped) {
  // ESC becomes \x1B, so the erase-screen sequence prints as plain text.
  EXPECT_EQ(TerminalSafe("a\x1B[2Jb"), "a\\x1B[2Jb");
  EXPECT_EQ(TerminalSafe("a\xC2\x9B" "2Jb\xC2\x85"), "a\\u009B2Jb\\u0085");
  // A no-break space and a CJK character pass through unchanged; DEL 0x7F is escaped.
  EXPECT_EQ(TerminalSafe("\xC2\xA0\xE4\xB8\xAD\x7F"), "\xC2\xA0\xE4\xB8\xAD\\x7F") << "U+00A0 and 中 stay";
  // The line and paragraph separators break a line for some readers; U+2027 stays.
  EXPECT_EQ(TerminalSafe("a\xE2\x80\xA8" "b\xE2\x80\xA9" "c\xE2\x80\xA7"), "a\\u2028b\\u2029c\xE2\x80\xA7");
}

// A dump's character column is one character a byte, as the dump shows it:
// 0x20 to 0x7F as themselves (DEL, a comma, a bar and a backslash too), the
// others as "."; every row of characters as wide as its bytes.
TEST(Dump, DumpCharactersAreOneCharacterPerByte) {
  TempDir dir;
  PeSpec spec = ThreeSectionSpec();
  spec.patch = [](std::vector<uint8_t>& b) {
    // Sixteen bytes written over the DOS header at 0x20, the third 16-byte row of the dump.
    const uint8_t row[16] = {0x7F, ',', '|', '\\', 0x20, 0x80, 0x1F, 0x1B, 0x00, 0xFF, 'A', 0x7F, 0x9B, 0xC2, 0x85, '~'};
    std::copy(std::begin(row), std::end(row), b.begin() + 0x20);
  };
  const std::string path = dir.Write("del.exe", BuildPe(spec));
  const ProgramRun r = Dump({path, "--dump", "dos"});
  EXPECT_EQ(r.status, 0);
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 4u);
  // 0x20 to 0x7F print as themselves, so both DEL bytes reach the column raw; 0x80, 0x1F, 0x1B,
  // 0x00, 0xFF, 0x9B, 0xC2 and 0x85 each become ".".
  EXPECT_EQ(lines[2], "00000020\t 7F 2C 7C 5C 20 80 1F 1B - 00 FF 41 7F 9B C2 85 7E \t\x7F,|\\ ....." "A\x7F...~");
  // The text after the last tab is the character column: 16 bytes wide on every row.
  for (const std::string& line : lines) EXPECT_EQ(line.size() - line.rfind('\t') - 1, 16u) << line;
}
