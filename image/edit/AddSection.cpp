// The header edit of a section insertion: one new section header after the
// last one, NumberOfSections + 1, the new SizeOfImage.
#include "format/PeParser.h"

bool CPeParser::AddSection(const IMAGE_SECTION_HEADER& header, uint32_t sizeOfImage) {
  const auto nt = NtHeadersOffset();
  const auto opt = OptionalHeaderOffset();
  const auto table = SectionTableOffset();
  const IMAGE_FILE_HEADER* fh = GetFileHeader();
  if (!nt || !opt || !table || fh == nullptr) return false;
  const uint16_t n = fh->NumberOfSections;
  if (n == 0xFFFF) return false;
  const uint64_t slot = *table + uint64_t(n) * sizeof(IMAGE_SECTION_HEADER);
  const uint64_t countAt = *nt + 4 + offsetof(IMAGE_FILE_HEADER, NumberOfSections);
  const uint64_t sizeOfImageAt = *opt + offsetof(IMAGE_OPTIONAL_HEADER32, SizeOfImage);
  // Checked first, so that either all three stores happen or none.
  if (!m_image.Writable() || !m_image.Contains(slot, sizeof header) || !m_image.Contains(countAt, 2) || !m_image.Contains(sizeOfImageAt, 4))
    return false;
  m_image.Store(slot, header);
  m_image.Store(countAt, static_cast<uint16_t>(n + 1));
  m_image.Store(sizeOfImageAt, sizeOfImage);
  InvalidateSectionIndex();
  return true;
}
