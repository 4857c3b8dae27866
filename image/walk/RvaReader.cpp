/*
 * Reads image bytes by RVA as the loader maps them. The constructor caches the image base, the
 * pointer size and SizeOfImage, and every read is checked against that SizeOfImage before
 * CPeParser places it. A section's bytes past its raw data come back as zeros.
 */
#include "walk/RvaReader.h"

#include <algorithm>
#include <cstddef>

// When the parser holds no PE image, the fields keep their defaults, so a SizeOfImage of 0 makes
// InImage refuse any nonzero length.
RvaReader::RvaReader(const CPeParser& parser) : m_parser(parser) {
  if (!parser.HoldsPeImage()) return;
  m_imageBase = parser.GetImageBase();
  m_pointerSize = static_cast<uint32_t>(parser.Form()->imageBaseSize);
  // SizeOfImage lies at the same place in both forms of the optional header.
  if (const auto optional = parser.OptionalHeaderOffset())
    m_sizeOfImage = parser.Bytes().Value<uint32_t>(*optional + offsetof(IMAGE_OPTIONAL_HEADER32, SizeOfImage)).value_or(0);
}

std::optional<RvaReader::Directory> RvaReader::DirectoryStart(DirectoryIndex index, bool needsSize) const {
  if (!m_parser.HoldsPeImage()) return std::nullopt;
  const auto entry = m_parser.DirectoryEntry(index);
  if (!entry || entry->VirtualAddress == 0 || (needsSize && entry->Size == 0)) return std::nullopt;
  const auto off = Offset(entry->VirtualAddress);
  if (!off) return std::nullopt;
  return Directory{entry->VirtualAddress, entry->Size, *off};
}

std::optional<uint32_t> RvaReader::VaToRva(uint64_t va) const {
  // With a base of 0x140000000, a VA of 0x140001000 gives RVA 0x1000, and a VA below the base
  // gives nothing.
  if (va < m_imageBase || va - m_imageBase > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<uint32_t>(va - m_imageBase);
}

// On PE32 the 4-byte value is widened to 64 bits.
std::optional<uint64_t> RvaReader::Pointer(uint64_t rva) const {
  if (m_pointerSize == 8) return Value<uint64_t>(rva);
  if (const auto v = Value<uint32_t>(rva)) return *v;
  return std::nullopt;
}

RvaReader::Mapped RvaReader::Read(uint64_t rva, uint64_t len, uint64_t most) const {
  Mapped out;
  const auto place = m_parser.Place(rva);
  if (!place || !InImage(rva, 0)) return out;
  // InImage(rva, 0) above guarantees rva <= SizeOfImage, so this subtraction cannot wrap.
  len = std::min(len, m_sizeOfImage - rva);
  // backed counts the bytes of len inside the raw data, and is 0 when the place lies wholly in the
  // virtual tail.
  const uint64_t backed = place->rawEnd > place->offset ? std::min(len, place->rawEnd - place->offset) : 0;
  const std::span<const uint8_t> file = Bytes().Clip(place->offset, backed);
  out.inFile = file.size();
  // With len 0x100 and backed 0x80, a whole clip of 0x80 gives mapped 0x100. A clip cut to 0x40 by
  // the file's end gives mapped 0x40.
  out.mapped = file.size() == backed ? len : file.size();  // zeros follow only whole raw data
  // The file bytes are copied first, then the zeros of the tail are padded up to n.
  const uint64_t n = std::min({out.mapped, most, Bytes().size()});
  out.bytes.assign(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(n, file.size())));
  out.bytes.resize(static_cast<size_t>(n), 0);
  return out;
}

std::string RvaReader::SectionOf(uint64_t rva) const {
  const int i = m_parser.SectionHolding(rva);
  const IMAGE_SECTION_HEADER* h = i >= 0 ? m_parser.GetSectionHeader(i) : nullptr;
  return h ? CPeParser::SectionNameText(*h) : std::string();
}
