// The sixteen rows of the data directory list.
#include "PeParser.h"

namespace {

const char* const kDirectoryNames[IMAGE_NUMBEROF_DIRECTORY_ENTRIES] = {
    "ExportTable", "ImportTable", "Resourse",  "Exception",   "Security", "Relocation",  "Debug",    "CopyRight",
    "Globalptr",   "TlsTable",    "LoadConfig", "BoundImport", "IAT",      "EelayImport", "COM",      "Reserved",
};

}  // namespace

// Always all sixteen entries, whatever NumberOfRvaAndSizes says; a file cut
// inside its data directory shows the entries that lie in it.
std::string CPeParser::DataDirectoryText() {
  std::string text;
  const auto dd = DataDirectoryOffset();
  if (!IsPeKind(m_nKind) || !dd) return text;
  const uint64_t n = m_image.Fit<IMAGE_DATA_DIRECTORY>(*dd, IMAGE_NUMBEROF_DIRECTORY_ENTRIES);
  const IMAGE_DATA_DIRECTORY* entries = m_image.Array<IMAGE_DATA_DIRECTORY>(*dd, n);
  for (uint64_t i = 0; i < n; ++i) {
    text += kDirectoryNames[i];
    text += "  ,";
    text += Hex32(entries[i].VirtualAddress);
    text += "  ,";
    text += Hex32(entries[i].Size);
    text += '|';
  }
  return text;
}
