// The rows of the data directory list.
#include "format/DirectoryNames.h"
#include "format/PeParser.h"

// The entries the image holds: min(NumberOfRvaAndSizes, 16), as far as the
// optional header and the file hold them.
std::string CPeParser::DataDirectoryText() const {
  std::string text;
  const int n = DataDirectoryCount();
  const IMAGE_DATA_DIRECTORY* entries = GetDataDirectory();
  for (int i = 0; i < n; ++i) {
    text += kDirectoryNames[i].page;
    text += "  ,";
    text += Hex32(entries[i].VirtualAddress);
    text += "  ,";
    text += Hex32(entries[i].Size);
    text += '|';
  }
  return text;
}
