/*
 * Implements the cursor's reads over one resource's bytes. Every fixed-size read goes through
 * Bytes, which on a shortfall hands back what is left, moves to the end and marks the cursor cut.
 * The text reads decode UTF-16 with Utf16ToUtf8, and SzOrOrdinal chooses between an ordinal and a
 * string by its 0xFFFF marker.
 */
#include "walk/ResourceCursor.h"

#include <algorithm>
#include <iterator>

#include "format/EnumText.h"
#include "walk/Utf16Text.h"

const char* ResourceFormEndText(ResourceFormEnd end) {
  static constexpr const char* kTexts[] = {"whole", "cut", "too deep", "budget"};
  static_assert(std::size(kTexts) == static_cast<size_t>(ResourceFormEnd::kBudget) + 1);
  return EnumText(end, kTexts);
}

std::span<const uint8_t> ResourceCursor::Bytes(size_t n) {
  // When too few bytes are left, the rest is returned (it may be empty) and later reads find
  // nothing.
  if (Left() < n) {
    const std::span<const uint8_t> rest = m_data.subspan(std::min(m_at, m_data.size()));
    m_at = m_data.size();
    m_cut = true;
    return rest;
  }
  const std::span<const uint8_t> b = m_data.subspan(m_at, n);
  m_at += n;
  return b;
}

uint8_t ResourceCursor::U8() {
  const std::span<const uint8_t> b = Bytes(1);
  // A short read gives 0, as U16 and U32 do too.
  return b.size() == 1 ? b[0] : 0;
}

uint16_t ResourceCursor::U16() {
  const std::span<const uint8_t> b = Bytes(2);
  return b.size() == 2 ? static_cast<uint16_t>(b[0] | (b[1] << 8)) : 0;
}

uint32_t ResourceCursor::U32() {
  const std::span<const uint8_t> b = Bytes(4);
  return b.size() == 4 ? uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24 : 0;
}

void ResourceCursor::Skip(size_t n) { (void)Bytes(n); }

void ResourceCursor::Align4() {
  // For example, m_at 5 gives a pad of 3, and m_at 8 gives 0.
  const size_t pad = (4 - (m_at & 3)) & 3;
  // Padding the data does not hold is no loss: the template may end there.
  m_at = Left() < pad ? m_data.size() : m_at + pad;
}

std::string ResourceCursor::Sz() {
  const size_t begin = std::min(m_at, m_data.size());
  // The scan stops at a NUL unit or when fewer than 2 bytes are left, so an odd trailing byte is
  // not decoded.
  size_t k = begin;
  while (m_data.size() - k >= 2 && (m_data[k] | m_data[k + 1]) != 0) k += 2;
  std::string text = Utf16ToUtf8(m_data.subspan(begin, k - begin), false);
  if (m_data.size() - k >= 2) {
    m_at = k + 2;
  } else {
    m_at = m_data.size();
    m_cut = true;
  }
  return text;
}

std::string ResourceCursor::Utf16(size_t units) {
  // A count above Size() asks for Size()+1 bytes, always more than is left, so the read is cut and
  // units * 2 is not computed where it could overflow.
  return Utf16ToUtf8(Bytes(units > Size() ? Size() + 1 : units * 2), false);
}

NameOrOrdinal ResourceCursor::SzOrOrdinal() {
  NameOrOrdinal v;
  // The 0xFFFF marker needs both of its bytes. Otherwise the field is read as a string.
  if (Left() >= 2 && m_data[m_at] == 0xFF && m_data[m_at + 1] == 0xFF) {
    m_at += 2;
    v.isOrdinal = true;
    v.ordinal = U16();
    return v;
  }
  v.text = Sz();
  return v;
}
