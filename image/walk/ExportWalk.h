// The export directory as data: its fields, the DLL name and the named
// exports, read once for the exports page and quillet-dump alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/PeStructs.h"

class CPeParser;

struct ExportName {
  uint32_t ordinal = 0;  // Base + index
  uint16_t index = 0;    // into AddressOfFunctions
  uint32_t nameRva = 0;
  std::optional<uint32_t> functionRva;  // when the index is below NumberOfFunctions and in the file
  std::optional<std::string> name;      // raw bytes; absent when the name is not placed
};

struct ExportTable {
  uint64_t offset = 0;  // file offset of the directory
  IMAGE_EXPORT_DIRECTORY fields{};
  std::optional<std::string> dllName;
  // In ordinal order, one per function index: the last name of the name
  // table that carries that index.
  std::vector<ExportName> names;
};

// Nothing when the image has no export directory in the file.
std::optional<ExportTable> Exports(CPeParser& parser);
