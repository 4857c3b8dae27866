// The bound on what one file's tables may cost: 32 bytes for each byte of the
// file and 1 MiB more. Each output of a file (quillet-dump's text, --json,
// --json-pages) stops writing rows once it has written that much, every
// table of it sharing the one bound, and a walk stops keeping rows once what
// it keeps in memory reaches it; a table cut so says so where it was cut.
// Real files come nowhere near it (the largest of Debian's Wine, mingw-w64,
// NSIS and EFI files writes 4 bytes of JSON for each of its bytes); a table
// that fills its file with honest entries stays whole too (relocation
// entries, 2 bytes each in the file and 44 in JSON, would write 22 times a
// file of nothing else; the corpus's 262,400 imports of 1 MB write 30); only tables that point many entries at one long name, or pack
// far more entries into the file than a real one has, reach it.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "format/ImageBytes.h"

inline constexpr uint64_t kOutputBytesPerFileByte = 32;
inline constexpr uint64_t kOutputBytesFixed = 1 << 20;

// Why a table was cut, in the walks' spelling of their ends ("outputBound"
// in JSON); the text dump's line where a table was cut is
// "rows not written<TAB>output bound".
inline constexpr const char* kOutputBoundText = "output bound";
inline constexpr const char* kRowsNotWrittenText = "rows not written";

// The bound for a file of `fileSize` bytes.
constexpr uint64_t OutputBound(uint64_t fileSize) {
  constexpr uint64_t most = std::numeric_limits<uint64_t>::max();
  if (fileSize > (most - kOutputBytesFixed) / kOutputBytesPerFileByte) return most;
  return fileSize * kOutputBytesPerFileByte + kOutputBytesFixed;
}

// What one walk keeps in memory: each row it keeps counts kKeptRowBytes and
// the bytes of its texts, until they reach the bound of the file. The rows
// themselves are linear in the file already (each takes at least 2 bytes of
// it, and the walks' entry budgets hold them to that); what can outrun the
// file is the texts that many rows repeat. A walk that could keep no more
// says so (the walks' "output bound").
inline constexpr uint64_t kKeptRowBytes = 32;

class RowBudget {
 public:
  explicit RowBudget(uint64_t bound) : m_left(bound) {}
  explicit RowBudget(const ImageBytes& image) : RowBudget(OutputBound(image.size())) {}

  // Whether another row, whose texts hold `textBytes`, may be kept: false
  // once the rows kept so far have reached the bound.
  bool Keep(uint64_t textBytes) {
    if (m_left == 0) return false;
    const uint64_t bytes = kKeptRowBytes + textBytes;
    m_left -= bytes < m_left ? bytes : m_left;
    return true;
  }
  bool Spent() const { return m_left == 0; }

 private:
  uint64_t m_left;
};

// The tables open in one text output, innermost last, and whether each was
// cut: a table that loses rows says so once, in a line of its own where it
// was cut (for the text dump, kRowsNotWrittenText and kOutputBoundText).
class TableCuts {
 public:
  void Begin() { m_cut.push_back(false); }
  // A row the output has no room for: true when this cuts the innermost
  // table (the caller then writes the cut line), false when it was cut before.
  bool Cut() {
    if (m_cut.empty()) return false;
    const bool first = !m_cut.back();
    m_cut.back() = true;
    return first;
  }
  bool IsCut() const { return !m_cut.empty() && m_cut.back(); }
  // Ends the innermost table; true when its walk could keep no more rows
  // (`walkCut`) and it has not said it was cut (the caller then does).
  bool End(bool walkCut) {
    if (m_cut.empty()) return false;
    const bool say = walkCut && !m_cut.back();
    m_cut.pop_back();
    return say;
  }

 private:
  std::vector<bool> m_cut;
};
