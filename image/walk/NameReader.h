// Reads the zero-terminated names of one table walk (import names, export
// names) through the bounded accessor. A real file's names are distinct bytes
// of the file, so the names of one table never add up to more than the
// mapping; a hostile table that points many entries into one long run without
// a NUL would make the text grow with the square of the file. Once a walk has
// read as many name bytes as the mapping holds, each further name is cut at
// kCutLength bytes, which keeps every renderer linear in the file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "format/ImageBytes.h"
#include "format/PeParser.h"

class NameReader {
 public:
  static constexpr uint64_t kCutLength = 64;

  explicit NameReader(const ImageBytes& image) : m_image(image), m_budget(image.size()) {}

  // The name at a file offset: up to its NUL or the end of the mapping.
  std::string_view At(uint64_t off) { return Take(m_image.CString(off)); }

  // The name at an RVA as the loader sees it (CPeParser::CStringAtRva);
  // nothing when the RVA is not placed.
  std::optional<std::string> AtRva(CPeParser& parser, uint64_t rva) {
    const auto s = parser.CStringAtRva(rva);
    if (!s) return std::nullopt;
    return std::string(Take(*s));
  }

 private:
  std::string_view Take(std::string_view s) {
    if (s.size() <= m_budget) {
      m_budget -= s.size();
      return s;
    }
    s = s.substr(0, static_cast<size_t>(std::max(m_budget, kCutLength)));
    m_budget = 0;
    return s;
  }

  const ImageBytes& m_image;
  uint64_t m_budget;
};
