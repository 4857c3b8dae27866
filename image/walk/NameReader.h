// The name budget of one table walk, and the reader of zero-terminated names
// (import names, export names) that spends it. A real file's names are
// distinct bytes of the file, so the names of one table never add up to more
// than the mapping; a hostile table that points many entries into one long
// run would make the text grow with the square of the file. Once a walk has
// read as many name bytes as the mapping holds, each further name is cut,
// which keeps every renderer linear in the file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "format/ImageBytes.h"
#include "format/PeParser.h"

// Bytes for the names of one walk: as many as asked while the budget lasts;
// after that, at most cutLength bytes a name (the rest of the budget, when
// more, goes to the name that spends it).
class NameBudget {
 public:
  // What a name is cut to once a walk has spent its budget.
  static constexpr uint64_t kCutLength = 64;

  NameBudget(uint64_t bytes, uint64_t cutLength) : m_left(bytes), m_cut(cutLength) {}
  // The budget of one walk over a file: as many bytes as the file holds.
  explicit NameBudget(const ImageBytes& image) : NameBudget(image.size(), kCutLength) {}

  // The most a name may be given now: read no further than this, then Take
  // what was read.
  uint64_t Limit() const { return std::max(m_left, m_cut); }

  // How many of the bytes a name asks for it is given.
  uint64_t Take(uint64_t bytes) {
    if (bytes <= m_left) {
      m_left -= bytes;
      return bytes;
    }
    const uint64_t granted = std::max(m_left, m_cut);
    m_left = 0;
    return std::min(bytes, granted);
  }

 private:
  uint64_t m_left;
  uint64_t m_cut;
};

class NameReader {
 public:
  static constexpr uint64_t kCutLength = NameBudget::kCutLength;

  explicit NameReader(const ImageBytes& image) : m_image(image), m_budget(image) {}

  // The name at a file offset: up to its NUL or the end of the mapping.
  std::string_view At(uint64_t off) { return Take(m_image.CString(off)); }

  // The name at an RVA as the loader sees it (CPeParser::CStringAtRva);
  // nothing when the RVA is not placed.
  std::optional<std::string> AtRva(const CPeParser& parser, uint64_t rva) {
    const auto s = parser.CStringAtRva(rva);
    if (!s) return std::nullopt;
    return std::string(Take(*s));
  }

 private:
  std::string_view Take(std::string_view s) { return s.substr(0, static_cast<size_t>(m_budget.Take(s.size()))); }

  const ImageBytes& m_image;
  NameBudget m_budget;
};
