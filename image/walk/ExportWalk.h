// The export directory as data: its fields, the DLL name, the named exports
// and every exported function, read once for the exports page and
// quillet-dump alike.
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

// One exported function: a used slot of the address table (RVA not 0) or a
// name whose index lies past it. Named ones carry their name; the others are
// exported by ordinal alone.
struct ExportFunction {
  uint32_t ordinal = 0;  // Base + index
  uint32_t index = 0;    // into AddressOfFunctions
  std::optional<uint32_t> functionRva;  // when the index is below NumberOfFunctions and in the file
  std::optional<uint32_t> nameRva;      // named exports only
  std::optional<std::string> name;      // raw bytes; absent when exported by ordinal or the name is not placed
  // The text a forwarder's RVA points at (inside the export directory's
  // range), e.g. "shcore.CommandLineToArgvW"; absent for code and data.
  std::optional<std::string> forwarder;
};

struct ExportTable {
  uint64_t offset = 0;  // file offset of the directory
  IMAGE_EXPORT_DIRECTORY fields{};
  std::optional<std::string> dllName;
  // In ordinal order, one per function index: the last name of the name
  // table that carries that index.
  std::vector<ExportName> names;
  // In index order: every used slot of the address table, named or not, and
  // the named indices past it. At most 65,536 slots are read, and no more
  // than the file holds 4-byte entries, whatever NumberOfFunctions says.
  std::vector<ExportFunction> functions;
  // The walk kept no more: the rows kept (names and functions) reached the
  // output bound (OutputBound), so the lists above end there.
  bool cut = false;
};

// Nothing when the image has no export directory in the file.
std::optional<ExportTable> Exports(const CPeParser& parser);
