#include "DialogLayout.h"

#include <algorithm>

namespace {

// One direction of the layout: the stretches (merged spans of the growing
// controls, [begin, end) in base pixels) and where each of them begins and
// ends once the extra has been shared out.
class Axis {
 public:
  Axis(std::vector<std::pair<int, int>> spans, int extra) {
    std::sort(spans.begin(), spans.end());
    for (const auto& s : spans) {
      if (s.second <= s.first) continue;
      if (!m_stretches.empty() && s.first <= m_stretches.back().end)
        m_stretches.back().end = std::max(m_stretches.back().end, s.second);
      else
        m_stretches.push_back({s.first, s.second, 0, 0});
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

}  // namespace

void DialogLayout::Add(QWidget* w, const QRect& rect, Sizing sizing) { m_items.push_back({w, rect, sizing}); }

void DialogLayout::Apply(QSize size) const {
  std::vector<std::pair<int, int>> across, down;
  for (const Item& i : m_items) {
    if (i.sizing != Sizing::kGrows && i.sizing != Sizing::kGrowsAcross) continue;
    across.emplace_back(i.rect.left(), i.rect.left() + i.rect.width());
    if (i.sizing == Sizing::kGrows) down.emplace_back(i.rect.top(), i.rect.top() + i.rect.height());
  }
  const Axis x(std::move(across), size.width() - m_base.width());
  const Axis y(std::move(down), size.height() - m_base.height());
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
