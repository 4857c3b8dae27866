// quillet-dump: what the viewer's pages show, as text or JSON, for scripts and
// terminals; also the converter's results and the header dumps.
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AddressConverter.h"
#include "ExportDirectoryFields.h"
#include "HeaderDumps.h"
#include "HeaderFields.h"
#include "JsonText.h"
#include "PeFile.h"
#include "PeParser.h"
#include "TableText.h"
#include "TerminalText.h"

namespace {

constexpr const char* kUsage =
    "usage: quillet-dump FILE [--json | --rva HEX | --dump dos|file|optional|nt|sections|directories]\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

struct Options {
  std::string path;
  bool json = false;
  std::optional<std::string> rva;
  std::optional<HeaderArea> dump;
};

std::optional<Options> ParseArguments(int argc, char** argv) {
  Options o;
  bool havePath = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--json") {
      if (o.json) return std::nullopt;
      o.json = true;
    } else if (a == "--rva") {
      if (i + 1 >= argc || o.rva) return std::nullopt;
      o.rva = argv[++i];
    } else if (a == "--dump") {
      if (i + 1 >= argc || o.dump) return std::nullopt;
      o.dump = HeaderAreaNamed(argv[++i]);
      if (!o.dump) return std::nullopt;
    } else if (a.size() > 1 && a[0] == '-') {
      return std::nullopt;
    } else if (!havePath) {
      o.path = a;
      havePath = true;
    } else {
      return std::nullopt;
    }
  }
  const int modes = int(o.json) + int(o.rva.has_value()) + int(o.dump.has_value());
  if (!havePath || o.path.empty() || modes > 1) return std::nullopt;
  return o;
}

// Output goes out in large pieces; a held buffer is written only when flushed.
class Out {
 public:
  explicit Out(bool hold = false) : m_hold(hold) {}
  ~Out() { Flush(); }
  std::string& buf() { return m_buf; }
  void Line(std::string_view line) {
    m_buf.append(line);
    m_buf.push_back('\n');
    if (!m_hold && m_buf.size() > (1u << 20)) Flush();
  }
  void Flush() {
    std::fwrite(m_buf.data(), 1, m_buf.size(), stdout);
    m_buf.clear();
  }

 private:
  std::string m_buf;
  bool m_hold;
};

void PrintTable(Out& out, const std::string& text, const char* indent = "") {
  ForEachRow(text, [&](std::string_view row) { out.Line(indent + TabLine(SplitCells(row))); });
}

// The 32 digits of the digest as the header page shows them after
// "文件 MD5 : ", without the line feed; empty when the file cannot be read.
std::string Md5Digits(CPeFile& file) {
  std::string md5 = file.GetMd5();
  if (!md5.empty() && md5.back() == '\n') md5.pop_back();
  return md5;
}

// The digest, computed beside the pages on a thread of its own (nothing else
// touches the loader's digest text meanwhile).
class Md5Beside {
 public:
  explicit Md5Beside(CPeFile& file) : m_thread([this, &file] { m_digits = Md5Digits(file); }) {}
  ~Md5Beside() {
    if (m_thread.joinable()) m_thread.join();
  }
  const std::string& Digits() {
    if (m_thread.joinable()) m_thread.join();
    return m_digits;
  }

 private:
  std::string m_digits;
  std::thread m_thread;
};

void PrintPages(Out& out, CPeParser& parser, const Options& o);

void PrintText(Out& out, CPeFile& file, CPeParser& parser, const Options& o) {
  Md5Beside md5(file);
  out.Line(TerminalSafe(file.LoadSummary()));
  for (const HeaderField& f : HeaderFieldsOf(parser)) out.Line(TabLine({f.label, f.value}));
  Out pages(true);  // rendered while the digest runs, printed after its line
  PrintPages(pages, parser, o);
  out.Line(TerminalSafe("文件 MD5 : " + md5.Digits()));
  out.Flush();
  pages.Flush();
}

void PrintPages(Out& out, CPeParser& parser, const Options& o) {
  if (parser.HoldsPeImage()) {
    out.Line("[Section]");
    PrintTable(out, parser.SectionTableText());
    out.Line("[Data Dic]");
    PrintTable(out, parser.DataDirectoryText());
    out.Line("[Import]");
    const std::vector<std::string> thunks = parser.ThunkTexts();
    size_t index = 0;
    ForEachRow(parser.ImportDescriptorText(), [&](std::string_view row) {
      out.Line(TabLine(SplitCells(row)));
      if (index < thunks.size()) PrintTable(out, thunks[index], "\t");
      ++index;
    });
    out.Line("[Export]");
    for (const ExportDirectoryField& f : ExportDirectoryFieldsOf(parser)) out.Line(TabLine({f.label, f.value}));
    PrintTable(out, parser.ExportText());
  }

  if (o.rva) {
    const RvaConversion r = ConvertRva(parser, *o.rva);
    if (r.outcome == RvaConversion::kConverted) {
      out.Line(TabLine({"FOA:", r.foa}));
      out.Line(TabLine({"VA:", r.va}));
      out.Line(TabLine({"所在区段:", r.section}));
    }
  }
}

// One row text as a JSON array of its cells, unescaped as the list reads them.
void AppendRow(std::string& j, std::string_view row) {
  j.push_back('[');
  bool first = true;
  for (const std::string& cell : SplitCells(row)) {
    if (!first) j.push_back(',');
    first = false;
    AppendJsonString(j, cell);
  }
  j.push_back(']');
}

void AppendRows(std::string& j, const std::string& table) {
  j.push_back('[');
  bool first = true;
  ForEachRow(table, [&](std::string_view row) {
    if (!first) j.push_back(',');
    first = false;
    AppendRow(j, row);
  });
  j.push_back(']');
}

void AppendPair(std::string& j, std::string_view label, std::string_view value) {
  j.push_back('[');
  AppendJsonString(j, label);
  j.push_back(',');
  AppendJsonString(j, value);
  j.push_back(']');
}

void PrintJson(Out& out, CPeFile& file, CPeParser& parser) {
  Md5Beside md5(file);
  std::string& j = out.buf();
  const bool pe = parser.HoldsPeImage();
  j += "{\"path\":";
  AppendJsonString(j, file.m_strPath);
  j += ",\"kind\":" + std::to_string(file.m_nKind);
  j += ",\"summary\":";
  AppendJsonString(j, file.LoadSummary());

  j += ",\"headers\":[";
  bool first = true;
  for (const HeaderField& f : HeaderFieldsOf(parser)) {
    if (!first) j.push_back(',');
    first = false;
    AppendPair(j, f.label, f.value);
  }
  j += "],\"sections\":";
  AppendRows(j, pe ? parser.SectionTableText() : std::string());
  j += ",\"directories\":";
  AppendRows(j, pe ? parser.DataDirectoryText() : std::string());

  j += ",\"imports\":[";
  if (pe) {
    const std::vector<std::string> thunks = parser.ThunkTexts();
    size_t index = 0;
    ForEachRow(parser.ImportDescriptorText(), [&](std::string_view row) {
      if (index > 0) j.push_back(',');
      j += "{\"descriptor\":";
      AppendRow(j, row);
      j += ",\"thunks\":";
      AppendRows(j, index < thunks.size() ? thunks[index] : std::string());
      ++index;
      j.push_back('}');
      if (j.size() > (1u << 20)) out.Flush();
    });
  }
  j += "],\"exportDirectory\":[";
  first = true;
  for (const ExportDirectoryField& f : ExportDirectoryFieldsOf(parser)) {
    if (!first) j.push_back(',');
    first = false;
    AppendPair(j, f.label, f.value);
  }
  j += "],\"exports\":";
  AppendRows(j, pe ? parser.ExportText() : std::string());
  j += ",\"md5\":";
  AppendJsonString(j, md5.Digits());
  j += "}\n";
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> o = ParseArguments(argc, argv);
  if (!o) return Usage();
  // The texts grow to megabytes: keep them on the heap, which grows in large
  // steps and is not given back, instead of a fresh mapping (and a page fault
  // per page) for every reallocation.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_TOP_PAD, 16 << 20);

  CPeFile file;
  file.Load(o->path);
  CPeParser parser;
  parser.Attach(file.m_nKind, file.m_pBase, file.m_dwSize);

  {
    Out out;
    if (o->dump)
      PrintTable(out, HeaderDumpText(parser, *o->dump));
    else if (o->json)
      PrintJson(out, file, parser);
    else
      PrintText(out, file, parser, *o);
  }
  std::fflush(stdout);
  return file.m_nKind < 0 ? 1 : 0;
}
