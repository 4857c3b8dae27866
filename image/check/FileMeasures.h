// The measures of an image that read every byte of its file: the computed
// checksum, the entropy of each section's raw data and of the overlay, and
// the Authenticode digest with each algorithm its signatures name. Planned
// from the headers, then taken by sinks of the one pass over the file,
// beside the file's digests; or from the bytes in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "FilePass.h"
#include "format/PeChecksum.h"
#include "format/PeParser.h"
#include "trust/AuthenticodeDigest.h"
#include "walk/Entropy.h"

struct FileMeasures {
  std::optional<uint32_t> checksum;  // when the file holds the CheckSum field
  std::vector<SectionEntropy> sections;
  std::optional<double> overlayEntropy;  // when the file has an overlay
  AuthenticodeDigests authenticode;      // those the pass could take (ranges in file order)
};

class ImageMeasures {
 public:
  // Plans the measures of a PE image (none for any other).
  explicit ImageMeasures(const CPeParser& parser);
  ImageMeasures(const ImageMeasures&) = delete;
  ImageMeasures& operator=(const ImageMeasures&) = delete;

  // The sinks that take the file's bytes; they live as long as this object.
  const std::vector<ByteSink*>& Sinks() const { return m_sinks; }
  // After a whole pass over the file.
  FileMeasures Result();

 private:
  std::optional<PeChecksumSink> m_checksum;
  ByteCountSink m_counts;
  std::optional<SectionEntropyPlan> m_sections;
  std::optional<size_t> m_overlay;  // its range of m_counts
  AuthenticodeRanges m_authenticode;
  std::vector<std::pair<int, std::unique_ptr<AuthenticodeSink>>> m_signed;
  std::vector<ByteSink*> m_sinks;
  uint64_t m_fileSize = 0;
};

// The same measures from the bytes in memory.
FileMeasures MeasureImage(const CPeParser& parser);
