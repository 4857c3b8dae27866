// The section insertion as the sections page and quillet-addsection run it:
// parse the size, check that the file can take a new section without losing
// or corrupting anything, write the new version of the file beside it,
// and exchange it with the file in one step, the old file becoming the backup.
// Nothing is written until every check has passed; a refusal or a failure
// leaves the file exactly as it was, and a kill at any moment leaves the old
// file or the new (and, killed at the exchange, a private name that the next
// insertion clears).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/PeStructs.h"

class CPeFile;
class CPeParser;

struct InsertionResult {
  enum Outcome {
    kAdded,    // the new section is in the file; the file is closed, reload it
    kRefused,  // nothing was changed (a refusal or a failure); the file stays loaded as it was
  };
  Outcome outcome = kRefused;
  std::string message;     // why it was refused, or what was done (UTF-8)
  std::string backupPath;  // the backup written, when one was
  IMAGE_SECTION_HEADER header{};  // the new header, when added
  bool fileChanged = false;  // refused because the file changed since it was loaded: load it again
};

// Where a new section goes, and what else changes.
struct InsertionPlan {
  IMAGE_SECTION_HEADER header{};
  uint64_t slot = 0;          // file offset of the new header
  uint32_t sizeOfImage = 0;   // the new SizeOfImage
  uint64_t oldFileSize = 0;
  uint64_t newFileSize = 0;   // the new raw data ends the file
  bool recomputeChecksum = false;
  uint64_t checksumAt = 0;    // file offset of CheckSum
  // When the headers have no room for one more section header, they grow by
  // one FileAlignment: every byte from `moveFrom` (the old SizeOfHeaders) on
  // goes `moveBy` bytes further on, and each file pointer into that range
  // (SizeOfHeaders itself, the sections' raw data, the debug entries' data,
  // the COFF symbol table) is rewritten. moveBy is 0 when nothing moves.
  uint64_t moveFrom = 0;
  uint32_t moveBy = 0;
  struct Pointer {
    uint64_t at;     // offset of the field in the new file
    uint32_t value;  // its new value
  };
  std::vector<Pointer> pointers;
};

// The plan for a section of `size` bytes (as typed, before alignment) named
// `name` (UTF-8) in the PE32 or PE64 image that `parser` is attached to, which
// must be the mapping of `file`; or, in `refusal`, why it cannot be made.
// Reads only.
bool PlanInsertion(const CPeFile& file, CPeParser& parser, std::string_view name, uint32_t size, InsertionPlan& plan,
                   std::string& refusal);

// The whole sequence. `name` is UTF-8 (written in code page 936, at most 8
// bytes), `sizeText` hexadecimal of at most 8 characters ("0" gives the
// smallest section); `backup` asks for the backup copy first.
InsertionResult InsertSection(CPeFile& file, CPeParser& parser, std::string_view name, std::string_view sizeText,
                              bool backup);
