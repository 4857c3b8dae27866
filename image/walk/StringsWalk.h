// The file's strings as GNU strings finds them with -a: runs of at least
// `min` graphic characters (0x20 to 0x7E and tab), as single bytes (ASCII)
// and as 16-bit little-endian units whose high byte is zero (UTF-16LE), each
// with its file offset. One forward pass over the bytes, fed in pieces; what
// it keeps is bounded by the output bound of the file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "walk/OutputBound.h"

class CPeParser;

enum class StringEncoding : uint8_t { kAscii, kUtf16le };

struct FoundString {
  uint64_t offset = 0;
  StringEncoding encoding = StringEncoding::kAscii;
  std::string text;  // the characters (all below 0x7F), one byte each
  // Where the string lies, filled by PlaceStrings: the RVA of its first
  // byte when the image maps it, and the section whose raw data holds it.
  bool mapped = false;
  uint32_t rva = 0;
  std::string section;  // a section's name, or one of the kPlace texts below
};

// The places that are no section: nine characters in brackets, so that no
// section name (eight bytes at most) can be taken for one.
inline constexpr const char* kPlaceHeaders = "[headers]";
inline constexpr const char* kPlaceOverlay = "[overlay]";
inline constexpr const char* kPlaceOutside = "[outside]";

struct StringsOptions {
  uint32_t min = 4;  // at least 1
  bool ascii = true;
  bool utf16le = true;
};

struct StringsTable {
  std::vector<FoundString> rows;  // in the order their runs end
  bool cut = false;               // rows were not kept: the output bound
};

const char* StringEncodingName(StringEncoding encoding);

// Takes the file's bytes in consecutive pieces, each byte once, in file order.
class StringsScanner {
 public:
  StringsScanner(const StringsOptions& options, uint64_t bound);
  void Take(uint64_t at, std::span<const uint8_t> bytes);
  // The end of the file: a run that reaches it counts.
  StringsTable Finish();

 private:
  struct Run {
    uint64_t start = 0;
    uint64_t length = 0;
    std::string text;
  };
  void End(Run& run, StringEncoding encoding);

  StringsOptions m_options;
  RowBudget m_budget;
  StringsTable m_table;
  Run m_ascii;
  Run m_wide;
  // The low byte of the UTF-16LE unit that has begun.
  bool m_haveLow = false;
  uint8_t m_low = 0;
  uint64_t m_lowAt = 0;
};

// The strings of a whole buffer (a file's bytes), bounded by its output bound.
StringsTable WalkStrings(std::span<const uint8_t> bytes, const StringsOptions& options);

// Fills each row's RVA and place from the parser's headers.
void PlaceStrings(const CPeParser& parser, StringsTable& table);
