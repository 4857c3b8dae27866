// The small cell formats the parts share: the viewer's rows and the text
// dump's sections write the same values the same way.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "format/HexText.h"
#include "format/PeParser.h"
#include "parts/Part.h"
#include "text/TableText.h"

namespace partcell {

inline std::string H8(uint8_t v) { return hex::Fixed(v, 2); }
inline std::string H16(uint16_t v) { return hex::Fixed(v, 4); }
inline std::string H32(uint64_t v) { return hex::Fixed(static_cast<uint32_t>(v), 8); }
inline std::string H64(uint64_t v) { return hex::Wide(v); }
inline std::string Dec(uint64_t v) { return std::to_string(v); }

// A name read from the image, decoded; absent names are empty.
inline std::string Name(const std::optional<std::string>& raw) { return raw ? DecodeCp936(*raw) : std::string(); }

// Names joined by single spaces.
inline std::string Join(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : " ") + n;
  return s;
}

// A value and the names of its bits or its code: in parentheses in the
// viewer, after one blank in the text dump; the value alone without names.
inline std::string Named(const std::string& value, const std::string& names) {
  return names.empty() ? value : value + " (" + names + ")";
}
inline std::string DumpNamed(const std::string& value, const std::string& names) {
  return names.empty() ? value : value + " " + names;
}

// Bits per byte, two decimals.
inline std::string Bits(double v) {
  char text[16];
  std::snprintf(text, sizeof text, "%.2f", v);
  return text;
}

// The section that holds an RVA, by its stored name; "" when none does.
inline std::string SectionOf(const CPeParser& parser, uint64_t rva) {
  const int i = parser.SectionHolding(rva);
  if (i < 0) return std::string();
  return DecodeCp936(CPeParser::SectionNameText(*parser.GetSectionHeader(i)));
}

// Where a directory's table lies, as the first fields of its summary.
inline PartFields DirectoryPlace(uint32_t rva, uint32_t size, uint64_t offset) {
  return {{"RVA", H32(rva)}, {"Size", H32(size)}, {"File offset", H64(offset)}};
}

// Fields as rows of a Field|Value table.
inline PartRows FieldRows(PartFields fields) {
  PartRows rows;
  rows.reserve(fields.size());
  for (auto& [k, v] : fields) rows.push_back({std::move(k), std::move(v)});
  return rows;
}

// A line of the text dump: a label and its value.
inline void DumpField(const PartLine& line, const std::string& label, const std::string& value) { line({label, value}); }

}  // namespace partcell
