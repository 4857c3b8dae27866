/*
 * Writes each function as five comma-separated cells ending in '|'. An absent optional leaves its
 * cell empty but keeps its comma, so every row has five cells.
 */
#include "text/ExportFunctionsText.h"

#include "format/PeParser.h"
#include "text/TableText.h"

std::string ExportFunctionsText(const ExportTable& table) {
  std::string text;
  for (const ExportFunction& f : table.functions) {
    text += CPeParser::Hex32(f.ordinal);
    text += ',';
    if (f.nameRva) text += CPeParser::Hex32(*f.nameRva);
    text += ',';
    if (f.name) text += ImageText(*f.name);
    text += ',';
    if (f.functionRva) text += CPeParser::Hex32(*f.functionRva);
    text += ',';
    if (f.forwarder) text += ImageText(*f.forwarder);
    text += '|';
  }
  return text;
}
