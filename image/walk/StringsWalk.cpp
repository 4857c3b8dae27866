/*
 * Finds GNU-strings-style runs in a file's bytes and then places each found run within the PE
 * layout. StringsScanner keeps its ASCII run, its UTF-16LE run and any half-read unit across Take
 * calls, so the pieces must be consecutive, and each is passed with the file offset of its first
 * byte. Runs become rows in End, within the row budget, and Finish closes open runs and sorts the
 * rows by offset. PlaceStrings depends on that order: it sweeps the sections by raw start once
 * while walking the sorted rows, giving each row a section name or a bracketed place, and an RVA
 * when one applies.
 */
#include "walk/StringsWalk.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <queue>
#include <set>
#include <utility>

#include "format/PeParser.h"
#include "format/SectionIndex.h"

namespace {

// What GNU strings counts as a graphic character in its default 7-bit mode.
constexpr bool Graphic(unsigned c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); }

}  // namespace

// Any value other than kAscii yields "utf16le".
const char* StringEncodingName(StringEncoding encoding) {
  return encoding == StringEncoding::kAscii ? "ascii" : "utf16le";
}

// A min of 0 is raised to 1, so a run of any length from one character up counts.
StringsScanner::StringsScanner(const StringsOptions& options, uint64_t bound) : m_options(options), m_budget(bound) {
  if (m_options.min == 0) m_options.min = 1;
}

void StringsScanner::End(Run& run, StringEncoding encoding) {
  // A run shorter than min is dropped without a row. A run long enough that the budget refuses
  // marks the table cut. In every case the run is reset for the next one.
  if (run.length >= m_options.min) {
    if (m_budget.Keep(run.text.size())) {
      FoundString s;
      s.offset = run.start;
      s.encoding = encoding;
      s.text = std::move(run.text);
      m_table.rows.push_back(std::move(s));
    } else {
      m_table.cut = true;
    }
  }
  run.length = 0;
  run.text.clear();
}

void StringsScanner::Take(uint64_t at, std::span<const uint8_t> bytes) {
  // Once the bound is spent no row is kept: a run that ends only says so.
  if (m_options.ascii) {
    const uint8_t* p = bytes.data();
    const uint8_t* const end = p + bytes.size();
    // Each pass either skips one non-graphic byte, closing the open run, or takes a whole stretch
    // of graphic bytes at once, so the loop always moves forward.
    while (p < end) {
      if (!Graphic(*p)) {
        if (m_ascii.length != 0) End(m_ascii, StringEncoding::kAscii);
        ++p;
        continue;
      }
      const uint8_t* q = p;
      while (q < end && Graphic(*q)) ++q;
      // The start is set only when a run begins, so a run that goes on from the previous piece
      // keeps its first offset.
      if (m_ascii.length == 0) m_ascii.start = at + uint64_t(p - bytes.data());
      m_ascii.length += uint64_t(q - p);
      // Once the budget is spent, characters are still counted, so a run's length and End's
      // decision stay right, but its text is not built.
      if (!m_budget.Spent()) m_ascii.text.append(reinterpret_cast<const char*>(p), size_t(q - p));
      p = q;
    }
  }
  if (m_options.utf16le) {
    // A unit that is not graphic ends the run, and reading resumes at its
    // second byte (as GNU strings puts that byte back).
    for (size_t i = 0; i < bytes.size(); ++i) {
      const uint8_t b = bytes[i];
      // Bytes pair up as low then high. The first byte of a unit is held in m_low with its offset,
      // and it may be the last byte of a piece.
      if (!m_haveLow) {
        m_haveLow = true;
        m_low = b;
        m_lowAt = at + i;
        continue;
      }
      // A unit continues the run only when its high byte is zero and its low byte is graphic. For
      // bytes 'A' 00 'B' 'C' 00, the unit 'A' 00 extends the run, and 'B' 'C' ends it. 'C' then
      // becomes the new low byte, and 'C' 00 starts a run at the offset of 'C'.
      if (b == 0 && Graphic(m_low)) {
        m_haveLow = false;
        if (m_wide.length == 0) m_wide.start = m_lowAt;
        ++m_wide.length;
        if (!m_budget.Spent()) m_wide.text.push_back(char(m_low));
        continue;
      }
      if (m_wide.length != 0) End(m_wide, StringEncoding::kUtf16le);
      m_low = b;
      m_lowAt = at + i;
    }
  }
}

StringsTable StringsScanner::Finish() {
  if (m_ascii.length != 0) End(m_ascii, StringEncoding::kAscii);
  if (m_wide.length != 0) End(m_wide, StringEncoding::kUtf16le);
  // A low byte still held at the end has no partner and is dropped.
  m_haveLow = false;
  // Both encodings in file order, ASCII first at one offset.
  std::stable_sort(m_table.rows.begin(), m_table.rows.end(), [](const FoundString& a, const FoundString& b) {
    // Rows are appended as runs end, and a wide run ends only after the ASCII runs inside it. For
    // "A\0B\0" the rows come in as "A", "B", then the wide "AB", so sorting is needed. The stable
    // sort also keeps the order PlaceStrings requires.
    return a.offset != b.offset ? a.offset < b.offset : a.encoding < b.encoding;
  });
  return std::move(m_table);
}

StringsTable WalkStrings(std::span<const uint8_t> bytes, const StringsOptions& options) {
  // The whole buffer is one piece at offset 0, and its size sets the output bound.
  StringsScanner scanner(options, OutputBound(bytes.size()));
  scanner.Take(0, bytes);
  return scanner.Finish();
}

void PlaceStrings(const CPeParser& parser, StringsTable& table) {
  // Places are cleared first, so a non-PE file, or a table placed twice, carries no earlier place.
  for (FoundString& row : table.rows) {
    row.mapped = false;
    row.rva = 0;
    row.section.clear();
  }
  if (!parser.HoldsPeImage()) return;
  const std::shared_ptr<const SectionIndex> index = parser.GetSectionIndex();
  const uint64_t size = parser.Bytes().size();
  const int count = index ? index->Count() : 0;
  uint32_t sizeOfHeaders = 0;
  if (const void* opt = parser.GetOptionalHeader())
    std::memcpy(&sizeOfHeaders, static_cast<const uint8_t*>(opt) + 60, sizeof sizeOfHeaders);
  const uint64_t headersEnd = std::min<uint64_t>(sizeOfHeaders, size);
  uint64_t dataEnd = headersEnd;
  // The sections by where their raw data begins; the rows are in file order,
  // so one sweep keeps the sections that hold the current offset, and the
  // first of them in table order names it.
  std::vector<int> byStart;
  // Sections with no raw bytes are left out. dataEnd becomes the furthest raw end, but no less
  // than the headers' end and no more than the file size, and anything from it on is overlay.
  for (int i = 0; i < count; ++i) {
    const SectionIndex::Section& s = index->At(i);
    if (s.rawEnd <= s.rawStart) continue;
    byStart.push_back(i);
    dataEnd = std::max(dataEnd, s.rawEnd);
  }
  dataEnd = std::min(dataEnd, size);
  // Ties in raw start keep table order, since the sort is stable.
  std::stable_sort(byStart.begin(), byStart.end(),
                   [&](int a, int b) { return index->At(a).rawStart < index->At(b).rawStart; });
  std::set<int> open;
  using Ending = std::pair<uint64_t, int>;
  std::priority_queue<Ending, std::vector<Ending>, std::greater<>> ends;
  size_t next = 0;
  for (FoundString& row : table.rows) {
    const uint64_t at = row.offset;
    // Sections that begin at or before this offset open, and their raw end goes on a min-heap.
    // Because rows rise in offset, each section opens only once.
    for (; next < byStart.size() && index->At(byStart[next]).rawStart <= at; ++next) {
      open.insert(byStart[next]);
      ends.push({index->At(byStart[next]).rawEnd, byStart[next]});
    }
    // Sections that end at or before this offset close. What remains open holds the offset in its
    // raw data, and std::set keeps the lowest table index first.
    while (!ends.empty() && ends.top().first <= at) {
      open.erase(ends.top().second);
      ends.pop();
    }
    if (!open.empty()) {
      const int holder = *open.begin();
      const SectionIndex::Section& s = index->At(holder);
      const IMAGE_SECTION_HEADER* header = parser.GetSectionHeader(holder);
      row.section = header ? CPeParser::SectionNameText(*header) : std::string();
      const uint64_t delta = at - s.rawStart;
      const uint32_t virtualSize = header ? header->VirtualSize : 0;
      // The RVA counts only within VirtualSize (any delta when it is 0 or there is no header) and
      // when it fits 32 bits. For example, a raw start of 0x400 with a VA of 0x1000 places offset
      // 0x450 at RVA 0x1050.
      if ((virtualSize == 0 || delta < virtualSize) && uint64_t(s.virtualAddress) + delta <= UINT32_MAX) {
        row.mapped = true;
        row.rva = uint32_t(s.virtualAddress + delta);
      }
    } else if (at < headersEnd) {
      row.section = kPlaceHeaders;
      row.mapped = true;
      row.rva = uint32_t(at);
    } else if (at >= dataEnd) {
      row.section = kPlaceOverlay;
    } else {
      row.section = kPlaceOutside;
    }
  }
}
