// quillet-addsection: the section insertion of the sections page, from the
// command line. Backs up first unless told not to; exit status 0 only when a
// section was added.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "Output.h"
#include "format/PeFile.h"
#include "format/PeParser.h"
#include "edit/SectionInsertion.h"
#include "text/TableText.h"
#include "TerminalText.h"

namespace {

constexpr const char* kUsage = "usage: quillet-addsection FILE NAME SIZEHEX [--no-backup]\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

constexpr const char* kProgram = "quillet-addsection";

void PrintLine(const std::string& line) { WriteOut(line + "\n"); }

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args;
  bool backup = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--no-backup") {
      if (!backup) return Usage();
      backup = false;
    } else if (a.size() > 2 && a.substr(0, 2) == "--") {
      return Usage();
    } else {
      args.push_back(a);
    }
  }
  if (args.size() != 3 || args[0].empty()) return Usage();

  CPeFile file;
  file.Load(std::string(args[0]));
  PrintLine(TerminalSafe(file.LoadStatus()));
  if (!IsPeKind(file.Kind())) {
    PrintLine(TerminalSafe("不是 PE 文件，未增加区段。"));
    FinishOutput(kProgram);
    return 1;
  }
  CPeParser parser;
  parser.Attach(file.Kind(), file.Base(), file.FileSize());

  const InsertionResult r = InsertSection(file, parser, args[1], args[2], backup);
  PrintLine(TerminalSafe(r.message));
  if (!r.backupPath.empty()) PrintLine(TerminalSafe("备份文件：" + r.backupPath));
  if (r.outcome == InsertionResult::kAdded) {
    // The new row as the sections page lists it.
    const std::vector<std::string> cells = SplitCells(CPeParser::SectionRow(r.header));
    PrintLine(TabLine(cells));
  }
  // A result that could not be written is a failure, even after an insertion.
  const bool written = FinishOutput(kProgram);
  return r.outcome == InsertionResult::kAdded && written ? 0 : 1;
}
