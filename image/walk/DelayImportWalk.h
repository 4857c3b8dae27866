// The delay-load import table as data: each descriptor with its DLL name and
// its functions by name or ordinal, read from the import name table as the
// imports page reads thunks. A descriptor whose Attributes bit 0 is set holds
// RVAs; the old form (bit 0 clear) holds virtual addresses, turned into RVAs by
// the image base, and so do its name table's entries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/DirectoryStructs.h"

class CPeParser;

struct DelayImportFunction {
  uint32_t rva = 0;    // where the name table entry lies
  uint64_t value = 0;  // the entry as stored (32 or 64 bits)
  std::optional<uint16_t> ordinal;
  // An import by name whose IMAGE_IMPORT_BY_NAME lies in the file.
  std::optional<uint16_t> hint;
  std::optional<std::string> name;
  std::optional<uint64_t> iatValue;  // the IAT slot beside it, when it lies in the file
};

struct DelayImportDescriptor {
  uint64_t fileOffset = 0;
  IMAGE_DELAYLOAD_DESCRIPTOR fields{};
  bool rvaBased = true;  // Attributes bit 0; false: the fields are VAs
  std::optional<std::string> dllName;  // raw bytes; absent when not placed
  std::vector<DelayImportFunction> functions;
};

struct DelayImportTable {
  enum End : uint8_t {
    kNone,      // no delay import directory, or it is not placed
    kComplete,  // ended at a descriptor whose DllNameRVA is 0
    kPastFile,  // the descriptors run out of the file before their end
    kBudget,    // more descriptors or entries than the file could hold: cut there
    kBound,     // the rows kept reached the output bound (OutputBound), or a visitor stopped: cut there
  };
  End end = kNone;
  uint32_t directoryRva = 0;
  uint32_t directorySize = 0;
  uint64_t fileOffset = 0;
  std::vector<DelayImportDescriptor> descriptors;
};

// Descriptors up to the first whose DllNameRVA is 0 (the all-zero one) or the
// end of the file; a name table ends at its zero entry or the end of the file.
// All names share one budget and all entries another, both the size of the
// file, so descriptors and tables that point into each other cannot make the
// result grow faster than the file.
DelayImportTable WalkDelayImports(const CPeParser& parser);

// The same walk with nothing kept (`descriptors` stays empty): each
// descriptor (its `functions` empty) is handed to Descriptor, then each entry
// of its name table to Function, then EndDescriptor is called. Descriptor or
// Function returning false ends the walk (end: kBound; EndDescriptor is still
// called for the descriptor at hand).
class DelayImportVisitor {
 public:
  virtual ~DelayImportVisitor() = default;
  virtual bool Descriptor(const DelayImportDescriptor& descriptor) = 0;
  virtual bool Function(const DelayImportFunction& function) = 0;
  virtual void EndDescriptor() {}
};
DelayImportTable WalkDelayImports(const CPeParser& parser, DelayImportVisitor& visitor);

// A visitor that takes every row and keeps none: the walk then says how the
// table ends.
class DelayImportCounter : public DelayImportVisitor {
 public:
  bool Descriptor(const DelayImportDescriptor&) override {
    ++descriptors;
    return true;
  }
  bool Function(const DelayImportFunction&) override {
    ++functions;
    return true;
  }
  uint64_t descriptors = 0;
  uint64_t functions = 0;
};

const char* DelayImportEndText(DelayImportTable::End end);
