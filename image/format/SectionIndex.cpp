/*
 * Maps RVAs to sections by cutting the sections' RVA ranges into disjoint pieces once, so each
 * query is one binary search over the piece starts. Place turns an RVA into a file offset and the
 * end of the file bytes that back it, with the headers as the fallback, and Read copies from such
 * a placement, filling zeros past that end.
 */
#include "format/SectionIndex.h"

#include <algorithm>
#include <cstring>

// The ranges of the sections are cut into disjoint pieces, each owned by the
// lowest section that covers it.
SectionIndex::SectionIndex(std::vector<Section> sections, uint32_t sizeOfImage, uint64_t headerEnd,
                           uint64_t headerRawEnd)
    : m_sections(std::move(sections)), m_headerEnd(headerEnd), m_headerRawEnd(headerRawEnd), m_sizeOfImage(sizeOfImage) {
  const size_t n = m_sections.size();
  if (n == 0) return;
  struct Range {
    uint64_t begin, end;
  };
  std::vector<Range> ranges(n, Range{0, 0});
  for (size_t i = 0; i < n; ++i) {
    const uint64_t va = m_sections[i].virtualAddress;
    // Each range runs up to the VirtualAddress of the next table entry, and the last one runs to
    // sizeOfImage inclusive; an entry followed by a lower or equal address gets an empty range and
    // holds nothing.
    const uint64_t end = i + 1 < n ? m_sections[i + 1].virtualAddress : uint64_t(sizeOfImage) + 1;
    if (va < end) ranges[i] = {va, end};
  }
  for (const Range& r : ranges) {
    if (r.begin < r.end) {
      m_points.push_back(r.begin);
      m_points.push_back(r.end);
    }
  }
  // Example: VAs 0x1000, 0x3000, 0x2000 with sizeOfImage 0x4000 give the ranges [0x1000,0x3000),
  // empty, [0x2000,0x4001), so the points are 0x1000, 0x2000, 0x3000, 0x4001 and the three pieces
  // are owned by sections 0, 0 and 2.
  std::sort(m_points.begin(), m_points.end());
  m_points.erase(std::unique(m_points.begin(), m_points.end()), m_points.end());
  if (m_points.size() < 2) return;
  const size_t pieces = m_points.size() - 1;
  m_owner.assign(pieces, -1);

  // next[k]: the first piece at or after k that has no owner yet.
  std::vector<size_t> next(pieces + 1);
  for (size_t k = 0; k <= pieces; ++k) next[k] = k;
  auto find = [&](size_t k) {
    size_t root = k;
    while (next[root] != root) root = next[root];
    while (next[k] != root) {
      const size_t up = next[k];
      next[k] = root;
      k = up;
    }
    return root;
  };
  // Sections are taken in table order and each claims only pieces that no section owns yet, so the
  // first covering section wins; setting next[k] to k + 1 lets later find calls skip claimed
  // pieces.
  for (size_t i = 0; i < n; ++i) {
    const Range& r = ranges[i];
    if (r.begin >= r.end) continue;
    const size_t first = static_cast<size_t>(std::lower_bound(m_points.begin(), m_points.end(), r.begin) - m_points.begin());
    const size_t last = static_cast<size_t>(std::lower_bound(m_points.begin(), m_points.end(), r.end) - m_points.begin());
    for (size_t k = find(first); k < last; k = find(k)) {
      m_owner[k] = static_cast<int>(i);
      next[k] = k + 1;
    }
  }
}

int SectionIndex::Holding(uint64_t rva) const {
  if (m_owner.empty()) return -1;
  const auto it = std::upper_bound(m_points.begin(), m_points.end(), rva);
  if (it == m_points.begin()) return -1;
  const size_t k = static_cast<size_t>(it - m_points.begin()) - 1;
  // An RVA at or past the last point gives k == m_owner.size(), so it falls to -1.
  return k < m_owner.size() ? m_owner[k] : -1;
}

std::optional<SectionIndex::Placement> SectionIndex::Place(uint64_t rva) const {
  const int i = Holding(rva);
  if (i >= 0) {
    // The raw data ends before the section does: memory holds zeros from
    // there on. Otherwise the bytes run on as the file holds them.
    const Section& s = At(i);
    const uint64_t raw = s.rawEnd > s.rawStart ? s.rawEnd - s.rawStart : 0;
    const uint64_t end = size_t(i) + 1 < m_sections.size() ? m_sections[size_t(i) + 1].virtualAddress : m_sizeOfImage + 1;
    // Example: VirtualAddress 0x1000, raw data at 0x400..0x600 and the next section at 0x2000 give
    // 0x1200 < 0x2000, so rawEnd is 0x600 and RVA 0x1300, at offset 0x700, reads as zeros.
    const uint64_t rawEnd = uint64_t(s.virtualAddress) + raw < end ? s.rawStart + raw : UINT64_MAX;
    return Placement{Foa(i, rva), rawEnd, i};
  }
  if (rva < m_headerEnd) return Placement{rva, m_headerRawEnd, kHeaders};
  return std::nullopt;
}

bool SectionIndex::Read(const ImageBytes& image, const Placement& place, void* out, uint64_t len) {
  if (len == 0) return true;  // out may be null then (an empty vector's data)
  auto* bytes = static_cast<uint8_t*>(out);
  // An offset at or past rawEnd copies no file bytes, so it succeeds with all zeros even when the
  // offset lies beyond the file's end.
  const uint64_t backed = place.rawEnd > place.offset ? std::min(len, place.rawEnd - place.offset) : 0;
  if (backed > 0 && !image.Contains(place.offset, backed)) return false;
  if (backed > 0) std::memcpy(bytes, image.data() + place.offset, static_cast<size_t>(backed));
  std::memset(bytes + backed, 0, static_cast<size_t>(len - backed));
  return true;
}
