// What is odd about an image: a list of findings, each with a stable id, a
// severity, a sentence and the place it concerns (a file offset or an RVA).
// Each rule is small and reads the headers through the parser or a fact that
// walk/ and trust/ computed; the facts come in one plain struct, so a caller
// that has them already (a page, the dump) does not compute them twice.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "check/FileMeasures.h"
#include "format/PeParser.h"
#include "trust/Signatures.h"
#include "walk/ChecksumFact.h"
#include "walk/Entropy.h"
#include "walk/Overlay.h"
#include "walk/RichHeader.h"

enum class Severity : uint8_t { kInfo, kWarning, kError };

struct Finding {
  enum Place : uint8_t { kNowhere, kOffset, kRva };
  std::string id;  // stable: "entry-outside-sections", "section-wx", ...
  Severity severity = Severity::kInfo;
  std::string message;
  Place place = kNowhere;
  uint64_t at = 0;
};

// The facts the rules read beside the headers.
struct ImageFacts {
  ChecksumFact checksum;
  RichHeader rich;
  TrustFacts trust;
  std::vector<SectionEntropy> entropy;
  Overlay overlay;
  // The number of TLS callbacks the TLS walk reached; nothing when the image
  // has no TLS directory (the rule then stays silent).
  std::optional<size_t> tlsCallbacks;
};

// Computes every fact above; those that read the whole file come from
// `measured` (a pass over the file) when given, else from the bytes in memory.
ImageFacts ReadImageFacts(const CPeParser& parser, const FileMeasures* measured = nullptr);

// The findings, in the order of the rules. `now` (seconds since 1970) is the
// time a timestamp is "in the future" against.
std::vector<Finding> FindAnomalies(const CPeParser& parser, const ImageFacts& facts, int64_t now);

// "info", "warning", "error".
const char* SeverityName(Severity severity);

// Entropy above this (bits per byte) marks a section as likely packed.
constexpr double kHighEntropy = 7.2;
