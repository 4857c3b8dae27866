// quillet-dump: what the viewer's pages show, as text for terminals, as JSON
// for scripts (one file or many, with their digests), and the pages' cells as
// JSON; also the converter's results, the header and resource dumps, and the
// icons written out as files.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "text/AddressConverter.h"
#include "text/ExportDirectoryFields.h"
#include "FileHashes.h"
#include "text/HeaderDumps.h"
#include "text/HeaderFields.h"
#include "IconExtract.h"
#include "Md5.h"
#include "walk/ExportWalk.h"
#include "walk/ImportWalk.h"
#include "ImportHash.h"
#include "JsonPages.h"
#include "JsonSweep.h"
#include "Output.h"
#include "ProvenanceDump.h"
#include "format/PeFile.h"
#include "format/PeParser.h"
#include "walk/RelocWalk.h"
#include "text/ExportFunctionsText.h"
#include "text/ImportText.h"
#include "text/ResourceText.h"
#include "walk/OutputBound.h"
#include "walk/ResourceWalk.h"
#include "text/TableText.h"
#include "TerminalText.h"
#include "DirectoryDump.h"
#include "DisasmDump.h"
#include "StringsDump.h"
#include "ImageJson.h"

namespace {

constexpr const char* kProgram = "quillet-dump";
constexpr const char* kUsage =
    "usage: quillet-dump FILE [--hash LIST] [--rva HEX]\n"
    "       quillet-dump FILE --dump dos|file|optional|nt|sections|directories|TYPE[/NAME[/LANG]]\n"
    "       quillet-dump FILE --extract-icons DIR\n"
    "       quillet-dump FILE [--json] --disasm entry|RVA|export:NAME|tls:N [--count N]\n"
    "       quillet-dump FILE [--json] --strings [--min N] [--encoding ascii|utf16le|both]\n"
    "       quillet-dump --json [--hash LIST] [-j N] [-L] [FILE...] [-r DIR...]\n"
    "       quillet-dump --json-pages FILE\n"
    "LIST: md5,sha1,sha256,imphash,ssdeep,authentihash (any of them; default md5)\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

enum class Mode { kText, kJson, kJsonPages };

struct Options {
  Mode mode = Mode::kText;
  std::vector<SweepArgument> inputs;  // files and -r directories, in order
  bool followLinks = false;           // -L: -r follows symbolic links to directories
  std::optional<HashChoice> hashes;
  unsigned jobs = 0;  // 0: one per core
  std::optional<std::string> rva;
  // --dump: a header area, else a resource path.
  std::optional<std::string> dump;
  std::optional<HeaderArea> dumpArea;
  std::optional<std::string> extractIcons;
  std::optional<DisasmRequest> disasm;
  std::optional<size_t> count;  // --count, for --disasm
  bool strings = false;         // --strings, with --min and --encoding
  std::optional<uint32_t> stringsMin;
  std::optional<std::string> stringsEncoding;
};

std::optional<unsigned> ParseJobs(std::string_view text) {
  if (text.empty() || text.size() > 4) return std::nullopt;
  unsigned n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + unsigned(c - '0');
  }
  if (n == 0) return std::nullopt;
  return n;
}

std::optional<Options> ParseArguments(int argc, char** argv) {
  Options o;
  bool modeGiven = false;
  const auto setMode = [&](Mode m) {
    if (modeGiven) return false;
    modeGiven = true;
    o.mode = m;
    return true;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--json") {
      if (!setMode(Mode::kJson)) return std::nullopt;
    } else if (a == "--json-pages") {
      if (!setMode(Mode::kJsonPages)) return std::nullopt;
    } else if (a == "--hash") {
      if (!hasValue || o.hashes) return std::nullopt;
      o.hashes = ParseHashList(argv[++i]);
      if (!o.hashes) return std::nullopt;
    } else if (a == "-j") {
      if (!hasValue || o.jobs != 0) return std::nullopt;
      const auto jobs = ParseJobs(argv[++i]);
      if (!jobs) return std::nullopt;
      o.jobs = *jobs;
    } else if (a == "-L") {
      o.followLinks = true;
    } else if (a == "-r") {
      if (!hasValue || argv[i + 1][0] == '\0') return std::nullopt;
      o.inputs.push_back({argv[++i], true});
    } else if (a == "--rva") {
      if (!hasValue || o.rva) return std::nullopt;
      o.rva = argv[++i];
    } else if (a == "--dump") {
      if (!hasValue || o.dump || argv[i + 1][0] == '\0') return std::nullopt;
      o.dump = argv[++i];
      o.dumpArea = HeaderAreaNamed(*o.dump);
    } else if (a == "--extract-icons") {
      if (!hasValue || o.extractIcons || argv[i + 1][0] == '\0') return std::nullopt;
      o.extractIcons = argv[++i];
    } else if (a == "--disasm") {
      if (!hasValue || o.disasm || !IsDisasmWhere(argv[i + 1])) return std::nullopt;
      o.disasm = DisasmRequest{argv[++i]};
    } else if (a == "--count") {
      if (!hasValue || o.count) return std::nullopt;
      o.count = ParseDisasmCount(argv[++i]);
      if (!o.count) return std::nullopt;
    } else if (a == "--strings") {
      if (o.strings) return std::nullopt;
      o.strings = true;
    } else if (a == "--min") {
      if (!hasValue || o.stringsMin) return std::nullopt;
      o.stringsMin = ParseStringsMin(argv[++i]);
      if (!o.stringsMin) return std::nullopt;
    } else if (a == "--encoding") {
      StringsOptions probe;
      if (!hasValue || o.stringsEncoding || !ParseStringsEncoding(argv[i + 1], probe)) return std::nullopt;
      o.stringsEncoding = argv[++i];
    } else if (a == "--") {
      for (++i; i < argc; ++i) o.inputs.push_back({argv[i], false});
    } else if (a.size() > 1 && a[0] == '-') {
      return std::nullopt;
    } else if (a.empty()) {
      return std::nullopt;
    } else {
      o.inputs.push_back({std::string(a), false});
    }
  }
  if (o.inputs.empty()) return std::nullopt;
  const bool many = o.inputs.size() != 1 || o.inputs.front().directory;
  // --disasm: one file, alone or with --json (and its --hash); --count only with it.
  if (o.count && !o.disasm) return std::nullopt;
  if (o.count) o.disasm->count = *o.count;
  if (o.disasm && (many || o.jobs != 0 || o.followLinks || o.mode == Mode::kJsonPages ||
                   o.rva || o.dump || o.extractIcons || (o.hashes && o.mode != Mode::kJson)))
    return std::nullopt;
  // --strings: one file, alone or with --json (and its --hash); --min and --encoding only with it.
  if ((o.stringsMin || o.stringsEncoding) && !o.strings) return std::nullopt;
  if (o.strings && (many || o.jobs != 0 || o.followLinks || o.mode == Mode::kJsonPages || o.disasm || o.rva ||
                    o.dump || o.extractIcons || (o.hashes && o.mode != Mode::kJson)))
    return std::nullopt;
  if (o.followLinks && o.mode != Mode::kJson) return std::nullopt;
  if (o.mode == Mode::kJson) {
    if (o.rva || o.dump || o.extractIcons) return std::nullopt;
    return o;
  }
  if (many || o.jobs != 0) return std::nullopt;  // several files: --json only
  if (o.mode == Mode::kJsonPages && (o.rva || o.dump || o.hashes || o.extractIcons)) return std::nullopt;
  // --rva, --dump and --extract-icons each alone; the last two without --hash.
  if (int(o.rva.has_value()) + int(o.dump.has_value()) + int(o.extractIcons.has_value()) > 1) return std::nullopt;
  if ((o.dump || o.extractIcons) && o.hashes) return std::nullopt;
  return o;
}

// A table text as one table of the output, a row a line of TAB-separated
// cells (rows stop at the output bound).
void PrintTable(Out& out, const std::string& text, const char* indent = "", bool walkCut = false) {
  out.BeginTable(indent);
  bool room = true;
  ForEachRow(text, [&](std::string_view row) {
    if (room) room = out.Row(indent + TabLine(SplitCells(row)));
  });
  out.EndTable(walkCut);
}

// A hex dump's rows: each character cell one character a byte (DEL too).
void PrintDump(Out& out, const std::string& text) {
  ForEachRow(text, [&](std::string_view row) { out.Line(DumpRowLine(SplitCells(row))); });
}

// The 32 digits of the digest as the header page shows it after
// "文件 MD5 : ", without the line feed; empty when the file cannot be read.
std::string Md5Digits(CPeFile& file) {
  std::string md5 = file.GetMd5();
  if (!md5.empty() && md5.back() == '\n') md5.pop_back();
  return md5;
}

// The import page's rows as the table is walked: each descriptor, and its
// entries indented under it.
void PrintImports(Out& out, const CPeParser& parser) {
  class Printer : public ImportVisitor {
   public:
    Printer(Out& out, uint64_t ordinalMask) : m_out(out), m_mask(ordinalMask) {}
    bool Descriptor(const ImportDescriptor& d) override {
      if (!m_out.Row(TabLine(SplitCells(ImportDescriptorRow(d))))) return false;
      m_out.BeginTable("\t");
      m_open = true;
      return true;
    }
    bool Thunk(const ImportThunk& t) override { return m_out.Row("\t" + TabLine(SplitCells(ThunkRow(t, m_mask)))); }
    void EndDescriptor() override {
      if (m_open) m_out.EndTable();
      m_open = false;
    }

   private:
    Out& m_out;
    uint64_t m_mask;
    bool m_open = false;
  } printer(out, parser.OrdinalMask());
  out.BeginTable();
  WalkImports(parser, printer);
  out.EndTable();
}

// The pages up to the export page.
void PrintPages(Out& out, const CPeParser& parser) {
  if (parser.HoldsPeImage()) {
    out.Line("[Section]");
    PrintTable(out, parser.SectionTableText());
    out.Line("[Data Dic]");
    PrintTable(out, parser.DataDirectoryText());
    out.Line("[Import]");
    PrintImports(out, parser);
    out.Line("[Export]");
    for (const ExportDirectoryField& f : ExportDirectoryFieldsOf(parser)) out.Line(TabLine({f.label, f.value}));
    const std::optional<ExportTable> exports = Exports(parser);
    out.BeginTable();
    if (exports)
      for (const ExportName& e : exports->names)
        if (!out.Row(TabLine(SplitCells(ExportNameRow(e))))) break;
    out.EndTable(exports && exports->cut);
  }
}

// The resource page's data entries, and the relocation blocks with the
// entries of each indented under it, a row at a time (a table can hold
// millions of entries).
void PrintResourcesAndRelocations(Out& out, const CPeParser& parser) {
  if (!parser.HoldsPeImage()) return;
  out.Line("[Resource]");
  {
    const ResourceTree tree = WalkResources(parser);
    out.BeginTable();
    bool room = true;
    for (size_t i = 0; i < tree.typeCount && room; ++i)
      for (const size_t leaf : ResourceLeaves(tree, i))
        if (!(room = out.Row(TabLine(SplitCells(ResourceLeafRow(tree, leaf)))))) break;
    out.EndTable(tree.bound);
  }
  out.Line("[Reloc]");
  const RelocTable table = WalkRelocations(parser);
  const uint16_t machine = reloc_detail::Machine(parser);
  out.BeginTable();
  for (const RelocBlock& block : table.blocks) {
    if (!out.Row(TabLine(SplitCells(RelocBlockRow(block))))) break;
    out.BeginTable("\t");
    ForEachRelocEntry(parser, block, [&](const RelocEntry& e) {
      return out.Row("\t" + TabLine(SplitCells(RelocEntryRow(e, machine))));
    });
    out.EndTable();
  }
  out.EndTable();
}

// "quillet-dump: what: problem" on standard error.
void Complain(const std::string& what, const char* problem) {
  std::fprintf(stderr, "%s: %s: %s\n", kProgram, TerminalSafe(what).c_str(), problem);
}

// An RVA as --rva takes it: 1 to 8 hexadecimal digits, as the window's
// converter reads them (blanks around and a leading "0x" allowed).
bool IsRvaText(std::string_view text) {
  const std::string_view digits = RvaDigits(text);
  return !digits.empty() && digits.size() <= 8 &&
         digits.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

// The converter's three lines; false, said on standard error, when no
// section holds the RVA.
bool PrintConversion(Out& out, CPeFile& file, CPeParser& parser, const Options& o) {
  if (!o.rva) return true;
  const RvaConversion r = ConvertRva(parser, *o.rva);
  if (r.outcome != RvaConversion::kConverted) {
    Complain(file.Path() + ": --rva " + *o.rva, parser.HoldsPeImage() ? "not in any section" : "not a PE file");
    return false;
  }
  out.Line(TabLine({"FOA:", r.foa}));
  out.Line(TabLine({"VA:", r.va}));
  out.Line(TabLine({"所在区段:", r.section}));
  return true;
}

// What the one pass over the file gives the text dump: the digest lines that
// follow the header fields (the page's MD5 line, and with --hash the other
// digests asked for), and the image's measures for its later sections.
struct TextPass {
  std::vector<std::string> lines;
  std::optional<FileMeasures> measured;
};

// Runs on a thread of its own while the pages are rendered; `measures` was
// planned from `parser` before.
TextPass DigestLines(CPeFile& file, const CPeParser& parser, const std::optional<HashChoice>& asked, ImageMeasures& measures) {
  TextPass pass;
  HashChoice bytes = asked.value_or(HashChoice{});
  bytes.md5 = true;
  bytes.imphash = false;
  // A file that could not be read has no digest on the page's line, as in
  // the viewer; an empty file has one, that of the empty message.
  const bool read = file.Kind() >= 0 || file.FailedStep() == LoadStep::kEmpty;
  const HashOutcome h = read ? HashFile(file, bytes, measures.Sinks(), &parser) : HashOutcome{};
  if (h.digests) pass.measured = measures.Result();
  pass.lines.push_back("文件 MD5 : " + (h.digests ? UpperHexDigits(h.digests->md5) : std::string()));
  if (!asked) return pass;
  const auto line = [&](bool wanted, const char* label, const std::string* value) {
    if (wanted) pass.lines.push_back(std::string(label) + " : " + (value ? *value : std::string()));
  };
  line(asked->sha1, "SHA-1", h.digests ? &h.digests->sha1 : nullptr);
  line(asked->sha256, "SHA-256", h.digests ? &h.digests->sha256 : nullptr);
  if (asked->imphash) {
    const std::optional<std::string> imphash = ImportHash(parser);
    line(true, "imphash", imphash ? &*imphash : nullptr);
  }
  line(asked->ssdeep, "ssdeep", h.digests ? &h.digests->ssdeep : nullptr);
  const std::optional<std::string>* authentihash = h.digests ? &h.digests->authentihash : nullptr;
  line(asked->authentihash, "authentihash", authentihash && *authentihash ? &**authentihash : nullptr);
  return pass;
}

bool PrintText(Out& out, CPeFile& file, CPeParser& parser, const Options& o) {
  // The import hash reads the image through the same parser: reads leave it as it is.
  const CPeParser& reader = parser;
  ImageMeasures measures(reader);
  auto digests = std::async(std::launch::async, [&] { return DigestLines(file, reader, o.hashes, measures); });
  out.Line(TerminalSafe(file.LoadStatus()));
  for (const HeaderField& f : HeaderFieldsOf(parser)) out.Line(TabLine({f.label, f.value}));
  Out pages(true, &out.Meter());  // rendered while the digest runs, printed after its lines
  PrintPages(pages, parser);
  const TextPass pass = digests.get();
  for (const std::string& line : pass.lines) out.Line(TerminalSafe(line));
  out.Flush();
  pages.Flush();
  PrintResourcesAndRelocations(out, parser);
  PrintDirectories(out, parser);
  PrintProvenance(out, parser, pass.measured ? &*pass.measured : nullptr);
  return PrintConversion(out, file, parser, o);
}

// The bytes of the resource at `path` as hex dump rows; a path that names no
// resource, or data that does not lie in the file, is an error.
bool PrintResourceDump(Out& out, CPeFile& file, const CPeParser& parser, const std::string& path) {
  const ResourceTree tree = WalkResources(parser);
  const std::optional<size_t> leaf = FindResource(tree, path);
  const char* problem = nullptr;
  const std::string why = file.FailureText();
  if (file.Kind() < 0)
    problem = why.c_str();
  else if (!leaf)
    problem = "no such resource";
  else if (tree.nodes[*leaf].data.size != 0 && ResourceBytes(parser, tree.nodes[*leaf].data).empty())
    problem = "its data does not lie in the file";
  if (problem) {
    Complain(file.Path() + ": " + path, problem);
    return false;
  }
  PrintDump(out, ResourceDumpText(parser, tree.nodes[*leaf].data));
  return true;
}

// --disasm: the listing as text, or the file's JSON with its "disassembly"
// member; exit status 1 when WHERE names nothing in the file or nothing there
// decodes, the reason on standard error (also when the listing ends early).
int DumpDisassembly(const Options& o) {
  const std::string& path = o.inputs.front().path;
  std::string problem;
  bool done = true;
  if (o.mode == Mode::kJson) {
    HashChoice hashes = o.hashes.value_or(HashChoice{});
    if (!o.hashes) hashes.md5 = true;
    bool failed = false;
    Spill line = FileJsonLine(path, hashes, {}, failed, [&](JsonWriter& w, const CPeParser& parser) {
      done = WriteDisassemblyJson(w, parser, *o.disasm, problem);
    });
    line.WriteOut();
    done = done && !failed;
  } else {
    CPeFile file;
    file.Load(path);
    CPeParser parser;
    parser.Attach(file.Kind(), file.Base(), file.FileSize());
    if (file.Kind() < 0) {
      Complain(file.Path(), file.FailureText().c_str());
      done = false;
    } else {
      Out out;
      done = PrintDisassembly(out, parser, *o.disasm, problem);
    }
    if (file.ChangedWhileRead()) {
      Complain(file.Path(), kFileChangedText);
      done = false;
    }
  }
  if (!problem.empty()) Complain(path + ": --disasm " + o.disasm->where, problem.c_str());
  const bool written = FinishOutput(kProgram);
  return done && written ? 0 : 1;
}

// --strings: the file's strings as text, or the file's JSON with its
// "strings" member; exit status 1 when the file cannot be read.
int DumpStrings(const Options& o) {
  const std::string& path = o.inputs.front().path;
  StringsOptions options;
  if (o.stringsMin) options.min = *o.stringsMin;
  if (o.stringsEncoding) ParseStringsEncoding(*o.stringsEncoding, options);
  bool done = true;
  if (o.mode == Mode::kJson) {
    HashChoice hashes = o.hashes.value_or(HashChoice{});
    if (!o.hashes) hashes.md5 = true;
    bool failed = false;
    Spill line = FileJsonLine(path, hashes, {}, failed, [&](JsonWriter& w, const CPeParser& parser) {
      WriteStringsJson(w, FileStrings(parser, options));
    });
    line.WriteOut();
    done = !failed;
  } else {
    CPeFile file;
    file.Load(path);
    CPeParser parser;
    parser.Attach(file.Kind(), file.Base(), file.FileSize());
    // Strings are the file's bytes: any file that could be mapped has them.
    if (parser.Bytes().empty() && file.FailedStep() != LoadStep::kEmpty) {
      Complain(file.Path(), file.FailureText().c_str());
      done = false;
    } else {
      Out out;
      out.Meter().bound = OutputBound(parser.Bytes().size());
      PrintStrings(out, FileStrings(parser, options));
    }
    if (file.ChangedWhileRead()) {
      Complain(file.Path(), kFileChangedText);
      done = false;
    }
  }
  const bool written = FinishOutput(kProgram);
  return done ? (written ? 0 : 1) : 1;
}

unsigned DefaultJobs() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    WriteOut(kUsage);
    return FinishOutput(kProgram) ? 0 : 1;
  }
  const std::optional<Options> o = ParseArguments(argc, argv);
  if (!o) return Usage();
  // The texts grow to megabytes: keep them on the heap, which grows in large
  // steps and is not given back, instead of a fresh mapping (and a page fault
  // per page) for every reallocation.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_TOP_PAD, 16 << 20);

  if (o->disasm) return DumpDisassembly(*o);
  if (o->strings) return DumpStrings(*o);
  if (o->mode == Mode::kJson) {
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    HashChoice hashes = o->hashes.value_or(HashChoice{});
    if (!o->hashes) hashes.md5 = true;
    const std::vector<SweepItem> items = SweepPaths(o->inputs, o->followLinks);
    const size_t failures = RunSweep(items, o->jobs != 0 ? o->jobs : DefaultJobs(), hashes);
    const bool written = FinishOutput(kProgram);
    return failures == 0 && written ? 0 : 1;
  }

  if (o->rva && !IsRvaText(*o->rva)) {
    Complain("--rva " + *o->rva, "not a hexadecimal RVA of 1 to 8 digits");
    return 2;
  }
  CPeFile file;
  file.Load(o->inputs.front().path);
  CPeParser parser;
  parser.Attach(file.Kind(), file.Base(), file.FileSize());
  bool done = file.Kind() >= 0;
  {
    Out out;
    // Every table of the dump shares the bound of the file.
    out.Meter().bound = OutputBound(parser.Bytes().size());
    if (o->dumpArea)
      PrintDump(out, HeaderDumpText(parser, *o->dumpArea));
    else if (o->dump)
      done = PrintResourceDump(out, file, parser, *o->dump);
    else if (o->extractIcons && !done)
      Complain(file.Path(), file.FailureText().c_str());
    else if (o->extractIcons)
      done = ExtractIcons(parser, *o->extractIcons, out, kProgram);
    else if (o->mode == Mode::kJsonPages)
      PrintJsonPages(out, file, parser, [&file] { return Md5Digits(file); });
    else
      done = PrintText(out, file, parser, *o) && done;
  }
  // A mapped file that lost bytes while it was read showed zeros for them.
  if (file.ChangedWhileRead()) {
    Complain(file.Path(), kFileChangedText);
    done = false;
  }
  const bool written = FinishOutput(kProgram);
  return done && written ? 0 : 1;
}
