// The section insertion as the sections page runs it: parse the size, check
// that the file can take a new section without losing or corrupting anything,
// back up, grow the file, edit the headers, close. Nothing is written until
// every check has passed; a refusal leaves the file exactly as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "PeStructs.h"

class CPeFile;
class CPeParser;

struct InsertionResult {
  enum Outcome {
    kAdded,            // the new section is in the file; the file is closed, reload it
    kNothingInserted,  // a PE64 image: backed up when asked, unchanged; the file is closed, reload it
    kRefused,          // nothing was written; the file stays loaded as it was
  };
  Outcome outcome = kRefused;
  std::string message;     // why it was refused, or what was done (UTF-8)
  std::string backupPath;  // the backup written, when one was
  IMAGE_SECTION_HEADER header{};  // the new header, when added
};

// Why an insertion of a section of `size` bytes (as typed, before alignment)
// named `name` (UTF-8) cannot be made into the PE32 image that `parser` is
// attached to, which must be the mapping of `file`; empty when it can. Reads
// only.
std::string InsertionRefusal(const CPeFile& file, CPeParser& parser, std::string_view name, uint32_t size);

// The whole sequence. `name` is UTF-8 (written in code page 936, at most 8
// bytes), `sizeText` hexadecimal of at most 8 characters ("0" gives the
// smallest section); `backup` asks for the backup copy first.
InsertionResult InsertSection(CPeFile& file, CPeParser& parser, std::string_view name, std::string_view sizeText,
                              bool backup);
