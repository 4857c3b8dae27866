// The stored and the computed checksum of an image.
#include "walk/ChecksumFact.h"

#include "format/PeChecksum.h"

namespace {
// CheckSum lies at the same place in the PE32 and the PE64 optional header.
constexpr uint64_t kCheckSumInOptionalHeader = 64;
}  // namespace

ChecksumFact ReadChecksumFact(const CPeParser& parser) {
  ChecksumFact fact;
  if (!parser.HoldsPeImage()) return fact;
  const std::optional<uint64_t> optional = parser.OptionalHeaderOffset();
  if (!optional) return fact;
  const uint64_t at = *optional + kCheckSumInOptionalHeader;
  const std::optional<uint32_t> stored = parser.Bytes().Value<uint32_t>(at);
  if (!stored) return fact;
  fact.fieldOffset = at;
  fact.stored = *stored;
  fact.computed = PeChecksumOf(parser.Bytes(), at);
  fact.state = fact.stored == 0 ? ChecksumFact::kZero
               : fact.stored == fact.computed ? ChecksumFact::kMatches
                                              : ChecksumFact::kDiffers;
  return fact;
}

const char* ChecksumStateName(ChecksumFact::State state) {
  switch (state) {
    case ChecksumFact::kZero: return "zero";
    case ChecksumFact::kMatches: return "matches";
    case ChecksumFact::kDiffers: return "differs";
    case ChecksumFact::kAbsent: break;
  }
  return "";
}
