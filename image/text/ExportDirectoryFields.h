// The nine fields of the export directory that the exports page and
// quillet-dump show: which field, its label and its value, in the page's
// order; none when the image has no export directory (or it does not lie
// wholly in the file). Which control shows a field is the page's business.
#pragma once

#include <string>
#include <vector>

class CPeParser;

enum class ExportDirectoryFieldName {
  kCharacteristics,
  kTimeDateStamp,
  kName,  // the RVA of the DLL name
  kBase,
  kNumberOfFunctions,
  kNumberOfNames,
  kAddressOfFunctions,
  kAddressOfNames,
  kAddressOfNameOrdinals,
};

struct ExportDirectoryField {
  ExportDirectoryFieldName name;
  const char* label;  // the page's label
  std::string value;  // Hex32 of the field
};

std::vector<ExportDirectoryField> ExportDirectoryFieldsOf(const CPeParser& parser);
