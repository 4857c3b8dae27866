// The nine fields of the export directory that the exports page shows, with
// the page's labels, in the page's order; none when the image has no export
// directory (or it does not lie wholly in the mapping).
#pragma once

#include <string>
#include <vector>

class CPeParser;

struct ExportDirectoryField {
  int id;             // the value control of the exports page
  const char* label;  // the page's label
  std::string value;  // Hex32 of the field
};

std::vector<ExportDirectoryField> ExportDirectoryFieldsOf(CPeParser& parser);

// The value controls of the exports page, every one that ExportDirectoryFieldsOf fills.
const std::vector<int>& ExportDirectoryFieldIds();
