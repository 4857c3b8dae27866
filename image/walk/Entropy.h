// Shannon entropy in bits per byte (0 to 8) of each section's raw data and of
// the overlay: one pass with 256 counters per measured range, taken from the
// one pass over the file or from the bytes in memory. Compressed or encrypted
// data comes close to 8; code is usually near 6.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "FilePass.h"
#include "format/PeParser.h"

using ByteCounts = std::array<uint64_t, 256>;

// The entropy of a run of bytes; 0 for none.
double ShannonEntropy(std::span<const uint8_t> bytes);
// The same from the run's byte counts, of n bytes in all.
double EntropyOfCounts(const ByteCounts& counts, uint64_t n);

// Counts the bytes of ranges of the file as they pass: a range may overlap
// others, and each of its bytes is counted once for it.
class ByteCountSink final : public ByteSink {
 public:
  // A range to count; its number, in the order added. Add every range
  // before the first byte arrives.
  size_t AddRange(uint64_t from, uint64_t length);
  void Take(uint64_t at, std::span<const uint8_t> bytes) override;
  void TakeZeros(uint64_t at, uint64_t count) override;

  const ByteCounts& Counts(size_t range) const { return m_ranges[range].counts; }
  double Entropy(size_t range) const { return EntropyOfCounts(m_ranges[range].counts, m_ranges[range].length); }

 private:
  struct Range {
    uint64_t from = 0;
    uint64_t length = 0;
    ByteCounts counts{};
  };
  void Reached(uint64_t end);
  std::vector<Range> m_ranges;
  std::vector<size_t> m_byStart;  // range numbers in the order of their first byte
  size_t m_next = 0;              // the first of m_byStart not yet reached
  std::vector<size_t> m_active;   // ranges reached and not yet passed
  bool m_sorted = false;
};

struct SectionEntropy {
  // Of the raw data that lies in the file, from where the loader reads it;
  // nothing when the section has no raw data in the file or the budget was
  // spent before it.
  std::optional<double> entropy;
  uint64_t measured = 0;    // bytes counted
  bool cut = false;         // the raw data runs past the end of the file
  bool overBudget = false;  // not measured: the sections before it used the budget
};

// Which sections' raw data are measured, decided from the headers alone:
// one record per section header. Sections whose raw data overlap are each
// measured in full until four times the file's size has been counted: the
// later ones are then left unmeasured, so a table of 65,535 sections over the
// same bytes costs a bounded pass.
class SectionEntropyPlan {
 public:
  // Adds the measured sections' ranges to `counts`.
  SectionEntropyPlan(const CPeParser& parser, ByteCountSink& counts);
  // Once the counts have taken the file.
  std::vector<SectionEntropy> Result(const ByteCountSink& counts) const;

 private:
  std::vector<SectionEntropy> m_sections;
  std::vector<std::pair<size_t, size_t>> m_ranges;  // section, range of the counts
};

// The same from the bytes in memory.
std::vector<SectionEntropy> SectionEntropies(const CPeParser& parser);
