// The import table as data: each descriptor with its DLL name and the entries
// of its thunk array, read once for the imports page, quillet-dump and the
// import hash alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/PeStructs.h"

class CPeParser;

struct ImportThunk {
  uint32_t rva = 0;    // where the entry lies
  uint64_t value = 0;  // the entry as stored (32 or 64 bits)
  // An import by ordinal: the ordinal (the low 16 bits of the value).
  std::optional<uint16_t> ordinal;
  // An import by name whose IMAGE_IMPORT_BY_NAME lies in the file: its hint
  // and its name (raw bytes, code page 936). Both absent when it is not placed.
  std::optional<uint16_t> hint;
  std::optional<std::string> name;
};

struct ImportDescriptor {
  uint64_t offset = 0;  // file offset of the descriptor
  IMAGE_IMPORT_DESCRIPTOR fields{};
  std::optional<std::string> dllName;  // raw bytes; absent when Name is not placed
  std::vector<ImportThunk> thunks;     // of OriginalFirstThunk, or of FirstThunk when that is 0 or not placed
  // The walk kept no more: the rows kept reached the output bound
  // (OutputBound) here, so the entries after `thunks` and the descriptors
  // after this one are not listed.
  bool cut = false;
};

// Every descriptor up to the first whose Name is 0 or the end of the file.
// A thunk array ends at its zero entry or the end of the file. All names of
// the table share one budget and all entries another, both the size of the
// file: a real file's names and arrays are distinct bytes and stay whole,
// while a hostile table whose names or arrays overlap cannot make the result
// grow faster than the file (a name past the budget is cut at 64 bytes, an
// array past it is cut). The rows kept cost at most the output bound.
std::vector<ImportDescriptor> ImportDescriptors(const CPeParser& parser);

// The same walk with nothing kept: each descriptor (its `thunks` empty) is
// handed to Descriptor, then each entry of its array to Thunk, then
// EndDescriptor is called; Descriptor or Thunk returning false ends the walk
// (EndDescriptor is still called for the descriptor at hand).
class ImportVisitor {
 public:
  virtual ~ImportVisitor() = default;
  virtual bool Descriptor(const ImportDescriptor& descriptor) = 0;
  virtual bool Thunk(const ImportThunk& thunk) = 0;
  virtual void EndDescriptor() {}
};
void WalkImports(const CPeParser& parser, ImportVisitor& visitor);
