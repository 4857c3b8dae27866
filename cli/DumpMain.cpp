// quillet-dump: what the viewer's pages show, as text, for scripts and terminals.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "AddressConverter.h"
#include "HeaderFields.h"
#include "PeFile.h"
#include "PeParser.h"
#include "TableText.h"
#include "TerminalText.h"

namespace {

constexpr const char* kUsage = "usage: quillet-dump FILE [--rva HEX]\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

void PrintLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

void PrintTable(const std::string& text) {
  ForEachRow(text, [](std::string_view row) { PrintLine(TabLine(SplitCells(row))); });
}

}  // namespace

int main(int argc, char** argv) {
  std::string path;
  std::string rva;
  bool haveRva = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rva") == 0) {
      if (i + 1 >= argc || haveRva) return Usage();
      rva = argv[++i];
      haveRva = true;
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      return Usage();
    } else if (path.empty()) {
      path = argv[i];
    } else {
      return Usage();
    }
  }
  if (path.empty()) return Usage();

  CPeFile file;
  file.Load(path);
  PrintLine(TerminalSafe(file.LoadSummary()));

  CPeParser parser;
  parser.Attach(file.m_nKind, file.m_pBase, file.MappedSize());
  for (const HeaderField& f : HeaderFieldsOf(parser)) PrintLine(TabLine({f.label, f.value}));

  if (parser.HoldsPeImage()) {
    PrintLine("[Section]");
    PrintTable(parser.SectionTableText());
  }

  if (haveRva) {
    const RvaConversion r = ConvertRva(parser, rva);
    if (r.outcome == RvaConversion::kConverted) {
      PrintLine(TabLine({"FOA:", r.foa}));
      PrintLine(TabLine({"VA:", r.va}));
      PrintLine(TabLine({"所在区段:", r.section}));
    }
  }
  std::fflush(stdout);
  return file.m_nKind < 0 ? 1 : 0;
}
