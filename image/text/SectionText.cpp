// The rows of the section list.
#include "format/PeParser.h"
#include "text/TableText.h"

std::string CPeParser::SectionRow(const IMAGE_SECTION_HEADER& h) {
  std::string row = ImageText(SectionNameText(h));
  for (uint32_t v : {h.VirtualAddress, h.VirtualSize, h.PointerToRawData, h.SizeOfRawData, h.Characteristics}) {
    // The two blanks trail each earlier cell before its comma, so every cell except the last
    // carries them as part of its text.
    row += "  ,";
    row += Hex32(v);
  }
  return row;
}

std::string CPeParser::SectionTableText() const {
  std::string text;
  const int n = GetSectionCount();
  for (int i = 0; i < n; ++i) {
    text += SectionRow(*GetSectionHeader(i));
    text += '|';
  }
  return text;
}
