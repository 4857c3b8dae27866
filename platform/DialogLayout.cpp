#include "DialogLayout.h"

#include <algorithm>

namespace {

// One direction of the layout: the stretches (merged spans of the growing
// controls, [begin, end) in base pixels) and where each of them begins and
// ends once the extra has been shared out.
class Axis {
 public:
  // cuts: spans that stay rigid even where a growing control covers them.
  Axis(std::vector<std::pair<int, int>> spans, int extra, std::vector<std::pair<int, int>> cuts = {}) {
    std::sort(spans.begin(), spans.end());
    for (const auto& s : spans) {
      if (s.second <= s.first) continue;
      if (!m_stretches.empty() && s.first <= m_stretches.back().end)
        m_stretches.back().end = std::max(m_stretches.back().end, s.second);
      else
        m_stretches.push_back({s.first, s.second, 0, 0});
    }
    for (const auto& [from, to] : cuts) {
      std::vector<Stretch> split;
      for (const Stretch& s : m_stretches) {
        if (to <= s.begin || from >= s.end) {
          split.push_back(s);
          continue;
        }
        if (from > s.begin) split.push_back({s.begin, from, 0, 0});
        if (to < s.end) split.push_back({to, s.end, 0, 0});
      }
      m_stretches = std::move(split);
    }
    long long total = 0;
    for (const Stretch& s : m_stretches) total += s.end - s.begin;
    long long covered = 0;
    for (Stretch& s : m_stretches) {
      s.shiftBefore = total ? static_cast<int>(extra * covered / total) : 0;
      covered += s.end - s.begin;
      s.shiftAfter = total ? static_cast<int>(extra * covered / total) : 0;
    }
  }

  // How far a point moves: inside a stretch, as its beginning, or as its end
  // when the point lies in its last third (a control laid out along the far
  // edge stays there); between stretches, as the one before it.
  int Shift(int p) const {
    int shift = 0;
    for (const Stretch& s : m_stretches) {
      if (p < s.begin) break;
      if (p <= s.end) return p - s.begin > 2 * (s.end - p) ? s.shiftAfter : s.shiftBefore;
      shift = s.shiftAfter;
    }
    return shift;
  }

 private:
  struct Stretch {
    int begin, end;
    int shiftBefore, shiftAfter;
  };
  std::vector<Stretch> m_stretches;
};

// The gaps between two controls that grow, one above the other, with no
// growing control of their column in between: the gap keeps its height even
// when a control beside the column (a tree as tall as both) covers it, so the
// column's controls share the extra height instead of the lowest taking it all.
std::vector<std::pair<int, int>> ColumnGaps(const std::vector<QRect>& growing) {
  const auto sameColumn = [](const QRect& a, const QRect& b) {
    return a.left() < b.left() + b.width() && b.left() < a.left() + a.width();
  };
  std::vector<std::pair<int, int>> gaps;
  for (const QRect& a : growing) {
    const int from = a.top() + a.height();
    for (const QRect& b : growing) {
      const int to = b.top();
      if (to <= from || !sameColumn(a, b)) continue;
      const bool between = std::any_of(growing.begin(), growing.end(), [&](const QRect& c) {
        return (sameColumn(c, a) || sameColumn(c, b)) && c.top() < to && c.top() + c.height() > from;
      });
      if (!between) gaps.emplace_back(from, to);
    }
  }
  return gaps;
}

}  // namespace

void DialogLayout::Add(QWidget* w, const QRect& rect, Sizing sizing) { m_items.push_back({w, rect, sizing}); }

void DialogLayout::Apply(QSize size) const {
  std::vector<std::pair<int, int>> across, down;
  std::vector<QRect> growing;
  for (const Item& i : m_items) {
    if (i.sizing != Sizing::kGrows && i.sizing != Sizing::kGrowsAcross) continue;
    across.emplace_back(i.rect.left(), i.rect.left() + i.rect.width());
    if (i.sizing == Sizing::kGrows) {
      down.emplace_back(i.rect.top(), i.rect.top() + i.rect.height());
      growing.push_back(i.rect);
    }
  }
  const Axis x(std::move(across), size.width() - m_base.width());
  const Axis y(std::move(down), size.height() - m_base.height(), ColumnGaps(growing));
  const auto rigidShift = [&](const QRect& r) { return QPoint(x.Shift(r.center().x()), y.Shift(r.center().y())); };
  // The frame a control lies in, the innermost one, or null.
  const auto frameOf = [&](const Item& item) -> const Item* {
    const Item* found = nullptr;
    for (const Item& f : m_items)
      if (f.sizing == Sizing::kFrame && &f != &item && f.rect.contains(item.rect) &&
          (found == nullptr || found->rect.contains(f.rect)))
        found = &f;
    return found;
  };
  for (const Item& i : m_items) {
    if (!i.widget) continue;
    const QRect& r = i.rect;
    const int right = r.left() + r.width(), bottom = r.top() + r.height();
    QRect g;
    switch (i.sizing) {
      case Sizing::kFixed:
      case Sizing::kFrame: {
        const Item* frame = frameOf(i);
        g = r.translated(rigidShift(frame ? frame->rect : r));
        break;
      }
      case Sizing::kGrowsAcross: {
        const int left = r.left() + x.Shift(r.left());
        g = QRect(left, r.top() + y.Shift(r.center().y()), std::max(0, right + x.Shift(right) - left), r.height());
        break;
      }
      case Sizing::kGrows: {
        const int left = r.left() + x.Shift(r.left()), top = r.top() + y.Shift(r.top());
        g = QRect(left, top, std::max(0, right + x.Shift(right) - left), std::max(0, bottom + y.Shift(bottom) - top));
        break;
      }
    }
    if (i.widget->geometry() != g) i.widget->setGeometry(g);
  }
}
