#include "walk/RvaReader.h"

RvaReader::RvaReader(CPeParser& parser) : m_parser(parser) {
  if (!parser.HoldsPeImage()) return;
  m_imageBase = parser.GetImageBase();
  m_pointerSize = static_cast<uint32_t>(parser.Form()->imageBaseSize);
  const auto optional = parser.OptionalHeaderOffset();
  if (optional) {
    if (const auto v = parser.Bytes().Value<uint32_t>(*optional + offsetof(IMAGE_OPTIONAL_HEADER32, SizeOfHeaders)))
      m_sizeOfHeaders = *v;
  }
}

std::optional<uint64_t> RvaReader::Offset(uint64_t rva) const {
  if (!m_parser.HoldsPeImage()) return std::nullopt;
  if (const auto off = m_parser.RvaToOffset(rva)) return off;
  if (rva < m_sizeOfHeaders && rva < Bytes().size()) return rva;
  return std::nullopt;
}

std::optional<uint32_t> RvaReader::VaToRva(uint64_t va) const {
  if (va < m_imageBase || va - m_imageBase > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<uint32_t>(va - m_imageBase);
}

std::optional<uint64_t> RvaReader::Pointer(uint64_t rva) const {
  if (m_pointerSize == 8) return Value<uint64_t>(rva);
  if (const auto v = Value<uint32_t>(rva)) return *v;
  return std::nullopt;
}

std::span<const uint8_t> RvaReader::Clip(uint64_t rva, uint64_t len) const {
  const auto off = Offset(rva);
  if (!off) return {};
  return Bytes().Clip(*off, len);
}

std::string RvaReader::SectionOf(uint64_t rva) const {
  const int i = m_parser.SectionHolding(rva);
  const IMAGE_SECTION_HEADER* h = i >= 0 ? m_parser.GetSectionHeader(i) : nullptr;
  return h ? CPeParser::SectionNameText(*h) : std::string();
}
