// Shannon entropy in bits per byte (0 to 8) of each section's raw data and of
// the overlay: one pass with 256 counters. Compressed or encrypted data comes
// close to 8; code is usually near 6.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "format/PeParser.h"

// The entropy of a run of bytes; 0 for none.
double ShannonEntropy(std::span<const uint8_t> bytes);

struct SectionEntropy {
  // Of the raw data that lies in the file, from where the loader reads it;
  // nothing when the section has no raw data in the file or the budget was
  // spent before it.
  std::optional<double> entropy;
  uint64_t measured = 0;    // bytes counted
  bool cut = false;         // the raw data runs past the end of the file
  bool overBudget = false;  // not measured: the sections before it used the budget
};

// One record per section header. Sections whose raw data overlap are each
// measured in full until four times the file's size has been counted: the
// later ones are then left unmeasured, so a table of 65,535 sections over the
// same bytes costs a bounded pass.
std::vector<SectionEntropy> SectionEntropies(const CPeParser& parser);
