// The stored and the computed checksum of an image.
#include "walk/ChecksumFact.h"

#include "format/PeChecksum.h"

namespace {
// CheckSum lies at the same place in the PE32 and the PE64 optional header.
constexpr uint64_t kCheckSumInOptionalHeader = 64;
}  // namespace

std::optional<uint64_t> ChecksumFieldOffset(const CPeParser& parser) {
  // Absent unless the parser holds a PE image with an optional header, and the four bytes at its
  // offset 64 lie in the file.
  if (!parser.HoldsPeImage()) return std::nullopt;
  const std::optional<uint64_t> optional = parser.OptionalHeaderOffset();
  if (!optional) return std::nullopt;
  const uint64_t at = *optional + kCheckSumInOptionalHeader;
  if (!parser.Bytes().Value<uint32_t>(at)) return std::nullopt;
  return at;
}

ChecksumFact ReadChecksumFact(const CPeParser& parser, std::optional<uint32_t> computed) {
  ChecksumFact fact;
  const std::optional<uint64_t> at = ChecksumFieldOffset(parser);
  if (!at) return fact;
  fact.fieldOffset = *at;
  // Cannot fail, because ChecksumFieldOffset already checked these four bytes.
  fact.stored = *parser.Bytes().Value<uint32_t>(*at);
  // The field's offset goes to PeChecksumOf, so the stored value does not feed its own checksum.
  fact.computed = computed ? *computed : PeChecksumOf(parser.Bytes(), *at);
  // Zero is tested first, so a stored 0 is kZero even when the computed value is also 0.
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
  // kAbsent and any value outside the enum give the empty text.
  return "";
}
