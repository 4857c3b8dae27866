// The header areas that the ">>>" buttons dump, and their dump texts: the DOS
// header, the file header, the optional header, the NT headers (header page),
// the section table (sections page) and the data directory (data directory
// page). Each range is cut at the end of the mapping.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/HexDumpRows.h"

class CPeParser;

enum class HeaderArea { kDos, kFile, kOptional, kNt, kSections, kDirectories };

// "dos", "file", "optional", "nt", "sections", "directories".
std::optional<HeaderArea> HeaderAreaNamed(std::string_view name);

struct ByteRange {
  uint64_t offset = 0;
  uint64_t length = 0;
};

// Where the area lies for the parser's kind, whether or not it fits in the
// mapping; nothing when the kind has no such area (the button shows nothing).
std::optional<ByteRange> HeaderAreaRange(const CPeParser& parser, HeaderArea area);

// The rows of the area's dump (its bytes cut at the end of the file, at their
// file offsets); none when there is no such area.
HexDumpRows HeaderDumpRows(const CPeParser& parser, HeaderArea area);

// HexDumpText of the area; empty when there is none.
std::string HeaderDumpText(const CPeParser& parser, HeaderArea area);
