// The import and export tables of an image as values, for the JSON output and
// the import hash. Names are the raw bytes of the file. Every read goes
// through the parser's bounded accessor; each walk is linear in the file: one
// name budget per table (NameReader), and all thunk lists of one import table
// together hold at most as many entries as the file has room for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "PeStructs.h"

class CPeParser;

struct ImportedFunction {
  uint32_t rva = 0;    // of the thunk entry
  uint64_t value = 0;  // the entry as stored
  std::optional<uint16_t> ordinal;  // import by ordinal
  std::optional<uint16_t> hint;     // import by name, when its IMAGE_IMPORT_BY_NAME is in the file
  std::optional<std::string> name;  // import by name, likewise
};

struct ImportedDll {
  IMAGE_IMPORT_DESCRIPTOR descriptor{};
  std::optional<std::string> dll;  // when its RVA lies in a section
  std::vector<ImportedFunction> functions;
};

// The descriptors up to the first whose Name is 0, or the end of the file.
std::vector<ImportedDll> ImportsOf(CPeParser& parser);

struct ExportedName {
  uint32_t ordinal = 0;                 // Base + function index
  std::optional<uint32_t> functionRva;  // when the index lies in the function table
  uint32_t nameRva = 0;
  std::optional<std::string> name;      // when its RVA lies in a section
};

struct ExportTable {
  IMAGE_EXPORT_DIRECTORY directory{};
  std::optional<std::string> dll;
  std::vector<ExportedName> names;  // in ordinal order, one per function index
};

// The export directory when the image has one wholly in the file.
std::optional<ExportTable> ExportsOf(CPeParser& parser);
