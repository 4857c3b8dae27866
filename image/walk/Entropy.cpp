// Byte entropy of sections.
#include "walk/Entropy.h"

#include <array>
#include <cmath>

double ShannonEntropy(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return 0;
  std::array<uint64_t, 256> counts{};
  for (const uint8_t b : bytes) ++counts[b];
  const double n = static_cast<double>(bytes.size());
  double bits = 0;
  for (const uint64_t c : counts) {
    if (c == 0) continue;
    const double p = static_cast<double>(c) / n;
    bits -= p * std::log2(p);
  }
  return bits;
}

std::vector<SectionEntropy> SectionEntropies(const CPeParser& parser) {
  std::vector<SectionEntropy> out;
  if (!parser.HoldsPeImage()) return out;
  const ImageBytes& bytes = parser.Bytes();
  const int count = parser.GetSectionCount();
  out.resize(static_cast<size_t>(count));
  uint64_t budget = bytes.size() * 4 + 65536;
  const std::optional<uint64_t> opt = parser.OptionalHeaderOffset();
  const uint32_t fileAlignment = opt ? bytes.Value<uint32_t>(*opt + 36).value_or(0) : 0;  // FileAlignment
  for (int i = 0; i < count; ++i) {
    const IMAGE_SECTION_HEADER* s = parser.GetSectionHeader(i);
    SectionEntropy& e = out[static_cast<size_t>(i)];
    // Where the loader reads the raw data from (PointerToRawData rounded
    // down to 0x200 when FileAlignment is at least that).
    const uint64_t from = fileAlignment >= 0x200 ? s->PointerToRawData & ~uint32_t{0x1FF} : s->PointerToRawData;
    const std::span<const uint8_t> raw = bytes.Clip(from, s->SizeOfRawData);
    e.cut = raw.size() < s->SizeOfRawData;
    if (raw.empty()) continue;
    if (raw.size() > budget) {
      e.overBudget = true;
      continue;
    }
    budget -= raw.size();
    e.measured = raw.size();
    e.entropy = ShannonEntropy(raw);
  }
  return out;
}
