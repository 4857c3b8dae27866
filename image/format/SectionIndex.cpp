#include "format/SectionIndex.h"

#include <algorithm>

// The ranges of the sections are cut into disjoint pieces, each owned by the
// lowest section that covers it.
SectionIndex::SectionIndex(std::vector<Section> sections, uint32_t sizeOfImage) : m_sections(std::move(sections)) {
  const size_t n = m_sections.size();
  if (n == 0) return;
  struct Range {
    uint64_t begin, end;
  };
  std::vector<Range> ranges(n, Range{0, 0});
  for (size_t i = 0; i < n; ++i) {
    const uint64_t va = m_sections[i].virtualAddress;
    const uint64_t end = i + 1 < n ? m_sections[i + 1].virtualAddress : uint64_t(sizeOfImage) + 1;
    if (va < end) ranges[i] = {va, end};
  }
  for (const Range& r : ranges) {
    if (r.begin < r.end) {
      m_points.push_back(r.begin);
      m_points.push_back(r.end);
    }
  }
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
  return k < m_owner.size() ? m_owner[k] : -1;
}
