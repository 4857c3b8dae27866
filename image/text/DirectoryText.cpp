// The rows of the data directory list.
#include "format/PeParser.h"

namespace {

const char* const kDirectoryNames[IMAGE_NUMBEROF_DIRECTORY_ENTRIES] = {
    "ExportTable", "ImportTable", "Resourse",  "Exception",   "Security", "Relocation",  "Debug",    "CopyRight",
    "Globalptr",   "TlsTable",    "LoadConfig", "BoundImport", "IAT",      "EelayImport", "COM",      "Reserved",
};

}  // namespace

// The entries the image holds: min(NumberOfRvaAndSizes, 16), as far as the
// optional header and the file hold them.
std::string CPeParser::DataDirectoryText() {
  std::string text;
  const int n = DataDirectoryCount();
  const IMAGE_DATA_DIRECTORY* entries = GetDataDirectory();
  for (int i = 0; i < n; ++i) {
    text += kDirectoryNames[i];
    text += "  ,";
    text += Hex32(entries[i].VirtualAddress);
    text += "  ,";
    text += Hex32(entries[i].Size);
    text += '|';
  }
  return text;
}
