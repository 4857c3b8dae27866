// Byte entropy of sections and other ranges of the file.
#include "walk/Entropy.h"

#include <algorithm>
#include <cmath>

namespace {

// Adds the byte counts of [p, p + n) to `out`: four tables of 32-bit
// counters, so that runs of one byte value do not wait on one counter, each
// emptied before it could wrap.
void CountBytes(const uint8_t* p, uint64_t n, ByteCounts& out) {
  // Blocks of at most 2^30 bytes, so each counter takes at most about 2^28 adds and cannot wrap
  // before it is emptied.
  while (n > 0) {
    const size_t block = static_cast<size_t>(std::min<uint64_t>(n, uint64_t{1} << 30));
    uint32_t c[4][256] = {};
    size_t i = 0;
    for (; i + 4 <= block; i += 4) {
      ++c[0][p[i]];
      ++c[1][p[i + 1]];
      ++c[2][p[i + 2]];
      ++c[3][p[i + 3]];
    }
    // The last 0 to 3 bytes go to the first table.
    for (; i < block; ++i) ++c[0][p[i]];
    // Sums the four tables into the caller's 64-bit counts.
    for (size_t b = 0; b < 256; ++b) out[b] += uint64_t{c[0][b]} + c[1][b] + c[2][b] + c[3][b];
    p += block;
    n -= block;
  }
}

}  // namespace

double EntropyOfCounts(const ByteCounts& counts, uint64_t total) {
  // No bytes give 0 rather than dividing by zero.
  if (total == 0) return 0;
  const double n = static_cast<double>(total);
  double bits = 0;
  for (const uint64_t c : counts) {
    if (c == 0) continue;
    const double p = static_cast<double>(c) / n;
    // Two byte values, each half the bytes, give 1 bit; all 256 values equally often give 8.
    bits -= p * std::log2(p);
  }
  return bits;
}

double ShannonEntropy(std::span<const uint8_t> bytes) {
  ByteCounts counts{};
  CountBytes(bytes.data(), bytes.size(), counts);
  return EntropyOfCounts(counts, bytes.size());
}

size_t ByteCountSink::AddRange(uint64_t from, uint64_t length) {
  m_ranges.push_back({from, length, {}});
  // The next Reached sorts again and restarts the active set.
  m_sorted = false;
  return m_ranges.size() - 1;
}

// Moves the ranges that begin before `end` into the active set.
void ByteCountSink::Reached(uint64_t end) {
  // stable_sort keeps ranges with the same start in the order they were added.
  if (!m_sorted) {
    m_byStart.resize(m_ranges.size());
    for (size_t i = 0; i < m_byStart.size(); ++i) m_byStart[i] = i;
    std::stable_sort(m_byStart.begin(), m_byStart.end(),
                     [this](size_t a, size_t b) { return m_ranges[a].from < m_ranges[b].from; });
    m_next = 0;
    m_active.clear();
    m_sorted = true;
  }
  for (; m_next < m_byStart.size() && m_ranges[m_byStart[m_next]].from < end; ++m_next)
    if (m_ranges[m_byStart[m_next]].length != 0) m_active.push_back(m_byStart[m_next]);
}

void ByteCountSink::Take(uint64_t at, std::span<const uint8_t> bytes) {
  const uint64_t end = at + bytes.size();
  Reached(end);
  std::erase_if(m_active, [&](size_t i) {
    Range& r = m_ranges[i];
    const uint64_t to = r.from + r.length;
    const uint64_t from = std::max(r.from, at);
    // Counts only the overlap of the range and this piece, at its place in the piece.
    if (from < std::min(to, end)) CountBytes(bytes.data() + (from - at), std::min(to, end) - from, r.counts);
    return to <= end;  // passed: no later piece holds any of it
  });
}

void ByteCountSink::TakeZeros(uint64_t at, uint64_t count) {
  const uint64_t end = at + count;
  Reached(end);
  std::erase_if(m_active, [&](size_t i) {
    Range& r = m_ranges[i];
    const uint64_t to = r.from + r.length;
    const uint64_t from = std::max(r.from, at);
    // A run of zeros adds its overlap to the count of byte value 0 alone.
    if (from < std::min(to, end)) r.counts[0] += std::min(to, end) - from;
    return to <= end;
  });
}

SectionEntropyPlan::SectionEntropyPlan(const CPeParser& parser, ByteCountSink& counts) {
  // A file that holds no PE image gets no records.
  if (!parser.HoldsPeImage()) return;
  const ImageBytes& bytes = parser.Bytes();
  const int count = parser.GetSectionCount();
  m_sections.resize(static_cast<size_t>(count));
  // Four times the file's size plus 64 KiB of bytes may be counted in all.
  uint64_t budget = bytes.size() * 4 + 65536;
  const std::optional<uint64_t> opt = parser.OptionalHeaderOffset();
  // Without an optional header the alignment is 0, so PointerToRawData is used unrounded.
  const uint32_t fileAlignment = opt ? bytes.Value<uint32_t>(*opt + 36).value_or(0) : 0;  // FileAlignment
  for (int i = 0; i < count; ++i) {
    const IMAGE_SECTION_HEADER* s = parser.GetSectionHeader(i);
    SectionEntropy& e = m_sections[static_cast<size_t>(i)];
    // Where the loader reads the raw data from (PointerToRawData rounded
    // down to 0x200 when FileAlignment is at least that).
    const uint64_t from = fileAlignment >= 0x200 ? s->PointerToRawData & ~uint32_t{0x1FF} : s->PointerToRawData;
    // From 0x400 with 0x1000 raw bytes in a 0x1200-byte file gives 0xE00 measured, and cut is set.
    const uint64_t inFile = from < bytes.size() ? std::min<uint64_t>(s->SizeOfRawData, bytes.size() - from) : 0;
    e.cut = inFile < s->SizeOfRawData;
    if (inFile == 0) continue;
    // A section larger than what remains is skipped without spending the budget, so a later,
    // smaller section can still be measured.
    if (inFile > budget) {
      e.overBudget = true;
      continue;
    }
    budget -= inFile;
    e.measured = inFile;
    // Pairs the section index with the range number returned by AddRange.
    m_ranges.emplace_back(static_cast<size_t>(i), counts.AddRange(from, inFile));
  }
}

std::vector<SectionEntropy> SectionEntropyPlan::Result(const ByteCountSink& counts) const {
  std::vector<SectionEntropy> out = m_sections;
  // Sections without a range keep no entropy.
  for (const auto& [section, range] : m_ranges) out[section].entropy = counts.Entropy(range);
  return out;
}

std::vector<SectionEntropy> SectionEntropies(const CPeParser& parser) {
  ByteCountSink counts;
  const SectionEntropyPlan plan(parser, counts);
  const ImageBytes& bytes = parser.Bytes();
  // One Take over the whole file, after the plan has added every range as the sink requires.
  counts.Take(0, std::span<const uint8_t>(bytes.data(), static_cast<size_t>(bytes.size())));
  return plan.Result(counts);
}
