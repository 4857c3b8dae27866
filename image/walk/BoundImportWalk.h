// The bound import table as data: each descriptor with its time stamp, module
// name and forwarder references. The table lives where its directory entry
// points; linkers put it in the headers, right after the section table, where
// an RVA is the file offset itself (the loader maps the headers at RVA 0).
// Module names are offsets from the start of the table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CPeParser;

struct BoundForwarderRef {
  uint32_t timeDateStamp = 0;
  uint16_t offsetModuleName = 0;
  uint16_t reserved = 0;
  std::optional<std::string> moduleName;  // raw bytes; absent when not placed
};

struct BoundImportDescriptor {
  uint64_t fileOffset = 0;
  uint32_t timeDateStamp = 0;
  uint16_t offsetModuleName = 0;
  uint16_t numberOfModuleForwarderRefs = 0;
  std::optional<std::string> moduleName;
  std::vector<BoundForwarderRef> forwarders;  // as many as lie in the file
};

struct BoundImportTable {
  enum End : uint8_t {
    kNone,      // no bound import directory, or it is not placed
    kComplete,  // ended at the all-zero descriptor
    kPastFile,  // the descriptors or their references run out of the file: cut there
    kBudget,    // more records than the file could hold
  };
  End end = kNone;
  uint32_t directoryRva = 0;
  uint32_t directorySize = 0;
  uint64_t fileOffset = 0;
  std::vector<BoundImportDescriptor> descriptors;
};

BoundImportTable WalkBoundImports(const CPeParser& parser);

const char* BoundImportEndText(BoundImportTable::End end);
