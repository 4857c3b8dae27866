// A hex dump as plain lines for a text box: "address  bytes  characters", one
// line per row of HexDumpRows. A dump of more than `maxBytes` bytes shows its
// first `maxBytes`.
#pragma once

#include <cstdint>
#include <string>

#include "text/HexDumpRows.h"

struct HexDumpLines {
  std::string text;
  uint64_t shown = 0;  // bytes in the text
  uint64_t total = 0;  // bytes of the dump
};

HexDumpLines HexDumpLinesOf(const HexDumpRows& rows, uint64_t maxBytes);
