// The small cell formats the directory views share: the text dump's sections
// and the viewer's directory parts write the same values the same way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/PeParser.h"
#include "text/TableText.h"

namespace dircell {

inline std::string H32(uint64_t v) { return CPeParser::Hex32(static_cast<uint32_t>(v)); }
inline std::string H64(uint64_t v) { return CPeParser::Hex64(v); }
inline std::string Dec(uint64_t v) { return std::to_string(v); }

// A name read from the image, decoded; absent names are empty.
inline std::string Name(const std::optional<std::string>& raw) { return raw ? DecodeCp936(*raw) : std::string(); }

// Names joined by single spaces.
inline std::string Join(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : " ") + n;
  return s;
}

}  // namespace dircell
