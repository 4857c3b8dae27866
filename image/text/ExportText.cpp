// The named exports, in ordinal order: ordinal, the RVA of the name, the name.
#include "walk/ExportWalk.h"
#include "format/PeParser.h"
#include "text/ExportFunctionsText.h"
#include "text/TableText.h"

std::string ExportNameRow(const ExportName& e) {
  std::string text = CPeParser::Hex32(e.ordinal);
  text += ',';
  text += CPeParser::Hex32(e.nameRva);
  text += ',';
  if (e.name) text += ImageText(*e.name);
  return text;
}

std::string CPeParser::ExportText() const {
  std::string text;
  const std::optional<ExportTable> table = Exports(*this);
  if (!table) return text;
  for (const ExportName& e : table->names) {
    text += ExportNameRow(e);
    text += '|';
  }
  return text;
}
