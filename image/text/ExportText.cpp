// The named exports, in ordinal order: ordinal, the RVA of the name, the name.
#include "walk/ExportWalk.h"
#include "format/PeParser.h"
#include "text/TableText.h"

std::string CPeParser::ExportText() const {
  std::string text;
  const std::optional<ExportTable> table = Exports(*this);
  if (!table) return text;
  for (const ExportName& e : table->names) {
    text += Hex32(e.ordinal);
    text += ',';
    text += Hex32(e.nameRva);
    text += ',';
    if (e.name) text += ImageText(*e.name);
    text += '|';
  }
  return text;
}
