/*
 * Shows a byte span sixteen per row as an offset, hex pairs and characters, with a cursor byte and
 * an optional highlighted run after it. The span is not owned, so its bytes must outlive their
 * display or be replaced through SetBytes. The vertical scroll bar's value is the top row, and the
 * row count is capped to fit it. SetCursor, MoveCursor and clicks all end in Moved, which scrolls
 * the cursor row into view, repaints and reports the new offset. Painting and hit-testing place
 * each cell at a column times the width of '0'.
 */
#include "HexView.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <limits>

#include "VisibleText.h"
#include "format/HexText.h"

namespace {

constexpr int kRowBytes = 16;
// The scroll bar value is an int, so rows beyond this are never shown; bytes past kMostRows * 16
// stay out of reach.
constexpr uint64_t kMostRows = static_cast<uint64_t>(std::numeric_limits<int>::max());

// The character cell of a byte: 0x20 to 0x7F as themselves, the others ".".
char CharOf(uint8_t b) { return b >= 0x20 && b <= 0x7F ? static_cast<char>(b) : '.'; }

}  // namespace

HexView::HexView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  QFont font("Monospace");
  font.setStyleHint(QFont::TypeWriter);
  setFont(font);
  verticalScrollBar()->setSingleStep(1);
  horizontalScrollBar()->setSingleStep(1);
  UpdateScrollBars();
}

void HexView::SetBytes(std::span<const uint8_t> bytes) {
  m_bytes = bytes;
  m_cursor = 0;
  m_highlight = 0;
  UpdateScrollBars();
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  viewport()->update();
  if (onCursorMoved) onCursorMoved(m_cursor);
}

// Rounds up: 17 bytes make two rows, the second holding one byte.
uint64_t HexView::RowCount() const { return std::min<uint64_t>((m_bytes.size() + kRowBytes - 1) / kRowBytes, kMostRows); }

uint64_t HexView::TopRow() const { return static_cast<uint64_t>(std::max(verticalScrollBar()->value(), 0)); }

int HexView::VisibleRows() const {
  // Line height is at least one pixel so the division never fails, and at least one row counts as
  // visible even in a tiny viewport.
  const qreal line = std::max<qreal>(QFontMetricsF(font()).height(), 1);
  return std::max(1, static_cast<int>(viewport()->height() / line));
}

int HexView::OffsetDigits() const {
  int digits = 8;
  // Digits grow from eight until the last offset fits: 2^32 + 1 bytes end at offset 0x100000000,
  // which needs nine; an empty span keeps eight.
  for (uint64_t last = m_bytes.empty() ? 0 : m_bytes.size() - 1; (last >> (4 * digits)) != 0 && digits < 16;) ++digits;
  return digits;
}

// Columns: the offset, two blanks, then per byte " XX" with " -" after the
// eighth, a blank, two blanks, the characters.
int HexView::ByteColumn(int i) const { return OffsetDigits() + 1 + 3 * i + 1 + (i >= 8 ? 2 : 0); }
// With eight offset digits, byte 0 starts at column 10, the dash sits at 34, byte 8 starts at 36,
// byte 15 at 57, and character 0 at 61; a line is 78 columns.
int HexView::CharColumn(int i) const { return OffsetDigits() + 1 + 3 * kRowBytes + 2 + 2 + i; }
int HexView::LineChars() const { return CharColumn(kRowBytes) + 1; }

std::array<std::string, 3> HexView::RowCells(uint64_t row) const {
  std::array<std::string, 3> cells;
  // Rows past the end give three empty strings.
  if (row >= RowCount()) return cells;
  const uint64_t start = row * kRowBytes;
  // The last row may be short: 20 bytes leave four in row 1.
  const uint64_t n = std::min<uint64_t>(kRowBytes, m_bytes.size() - start);
  const int digits = OffsetDigits();
  cells[0].resize(static_cast<size_t>(digits));
  hex::Put(cells[0].data(), start, digits);
  // " XX" per byte with " -" after the eighth of a row that goes on, then a blank.
  char pairs[1 + 3 * kRowBytes + 2];
  char chars[kRowBytes];
  size_t h = 0;
  pairs[h++] = ' ';
  for (uint64_t i = 0; i < n; ++i) {
    const uint8_t b = m_bytes[start + i];
    hex::Put(pairs + h, b, 2);
    h += 2;
    pairs[h++] = ' ';
    // The dash only follows the eighth byte when more bytes come after it, so a row of exactly
    // eight ends without it.
    if (i == 7 && n > 8) pairs[h++] = '-', pairs[h++] = ' ';
    chars[i] = CharOf(b);
  }
  cells[1].assign(pairs, h);
  cells[2].assign(chars, static_cast<size_t>(n));
  return cells;
}

void HexView::UpdateScrollBars() {
  const uint64_t rows = RowCount();
  const int visible = VisibleRows();
  // The largest top row leaves the last row at the bottom: 100 rows with 30 visible give 70; fewer
  // rows than fit give 0.
  const int most = rows > static_cast<uint64_t>(visible) ? static_cast<int>(rows - static_cast<uint64_t>(visible)) : 0;
  verticalScrollBar()->setRange(0, most);
  verticalScrollBar()->setPageStep(visible);
  // Content width in pixels from the column count, plus one; the horizontal range is whatever the
  // viewport cannot hold.
  const int width = static_cast<int>(LineChars() * QFontMetricsF(font()).horizontalAdvance(QLatin1Char('0'))) + 1;
  horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
  horizontalScrollBar()->setPageStep(viewport()->width());
}

// Visible rows and the horizontal overflow both depend on the viewport's size, so the ranges are
// recomputed here and on a font change.
void HexView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void HexView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) UpdateScrollBars();
}

// Painting reads the scroll bar values itself, so scrolling only needs a repaint, not a pixel
// shift.
void HexView::scrollContentsBy(int, int) { viewport()->update(); }

void HexView::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  const QPalette& pal = palette();
  p.fillRect(viewport()->rect(), pal.base());
  if (m_bytes.empty()) return;
  // Every cell at its own column, whatever the advances of the font's glyphs.
  const QFontMetricsF fm(font());
  const qreal cw = fm.horizontalAdvance(QLatin1Char('0'));
  const qreal lh = fm.height();
  const qreal left = -horizontalScrollBar()->value();
  const uint64_t top = TopRow();
  // One extra row is drawn so a partly visible row at the bottom is painted too.
  const uint64_t end = std::min<uint64_t>(RowCount(), top + static_cast<uint64_t>(VisibleRows()) + 1);
  // With no highlight length the run still covers the cursor byte, ending one past it.
  const uint64_t hiEnd = m_cursor + std::max<uint64_t>(m_highlight, 1);
  const QColor offsetPen = pal.color(QPalette::PlaceholderText);
  const QColor textPen = pal.color(QPalette::Text);
  for (uint64_t row = top; row < end; ++row) {
    const qreal y = static_cast<qreal>(row - top) * lh;
    const qreal base = y + fm.ascent();
    const uint64_t start = row * kRowBytes;
    const uint64_t n = std::min<uint64_t>(kRowBytes, m_bytes.size() - start);
    const std::array<std::string, 3> cells = RowCells(row);
    p.setPen(offsetPen);
    p.drawText(QPointF(left, base), QString::fromLatin1(cells[0].data(), static_cast<qsizetype>(cells[0].size())));
    p.setPen(textPen);
    for (int i = 0; i < static_cast<int>(n); ++i) {
      const uint64_t at = start + static_cast<uint64_t>(i);
      const qreal bx = left + ByteColumn(i) * cw;
      const qreal cx = left + CharColumn(i) * cw;
      // The cursor and the highlighted run behind their bytes and characters.
      if (at >= m_cursor && at < hiEnd) {
        // Only the cursor byte of a focused view gets the full highlight colour; the rest of the
        // run, and the cursor without focus, get a lighter one.
        const QColor back = at == m_cursor && hasFocus() ? pal.color(QPalette::Highlight)
                                                         : pal.color(QPalette::Highlight).lighter(160);
        p.fillRect(QRectF(bx, y, 2 * cw, lh), back);
        p.fillRect(QRectF(cx, y, cw, lh), back);
      }
      const uint8_t b = m_bytes[at];
      char digits[2];
      hex::Put(digits, b, 2);
      p.drawText(QPointF(bx, base), QString::fromLatin1(digits, 2));
      // DEL in its own cell, drawn as the glyph that stands for it (a font draws DEL as nothing).
      p.drawText(QPointF(cx, base), b == 0x7F ? QString(QChar(kDumpDelGlyph)) : QString(QLatin1Char(CharOf(b))));
      // The dash goes two columns before byte 8, in the gap the column layout leaves for it.
      if (i == 7 && n > 8) p.drawText(QPointF(left + (ByteColumn(8) - 2) * cw, base), QStringLiteral("-"));
    }
  }
}

void HexView::SetCursor(uint64_t offset, uint64_t length) {
  // Only bytes within the row cap can hold the cursor.
  const uint64_t shown = std::min<uint64_t>(m_bytes.size(), kMostRows * kRowBytes);
  // An offset past the end, such as UINT64_MAX from Ctrl+End, lands on the last shown byte; with
  // no bytes the cursor and run are both zero.
  m_cursor = shown == 0 ? 0 : std::min(offset, shown - 1);
  // The run is cut so it ends at the last shown byte.
  m_highlight = std::min(length, shown - m_cursor);
  Moved(true);
}

void HexView::MoveCursor(int64_t delta) {
  const uint64_t shown = std::min<uint64_t>(m_bytes.size(), kMostRows * kRowBytes);
  if (shown == 0) return;
  // Moving back past the start keeps the column in row 0: cursor 37 moved by −48 lands on 5.
  if (delta < 0) m_cursor = static_cast<uint64_t>(-delta) > m_cursor ? m_cursor % kRowBytes : m_cursor - static_cast<uint64_t>(-delta);
  else m_cursor = std::min(m_cursor + static_cast<uint64_t>(delta), shown - 1);
  m_highlight = 0;
  Moved(false);
}

// Scrolls only when the cursor row lies outside the visible rows.
void HexView::Moved(bool nearTop) {
  const uint64_t row = m_cursor / kRowBytes;
  const uint64_t top = TopRow();
  const auto visible = static_cast<uint64_t>(VisibleRows());
  if (row < top || row >= top + visible) {
    uint64_t want = row;
    // SetCursor puts the row two below the top when it has to scroll; a key or click move scrolls
    // just enough, putting a row below the view at the bottom and a row above it at the top.
    if (nearTop) want = row > 2 ? row - 2 : 0;  // a little context above
    else if (row >= top + visible) want = row - visible + 1;
    verticalScrollBar()->setValue(static_cast<int>(std::min<uint64_t>(want, kMostRows)));
  }
  viewport()->update();
  if (onCursorMoved) onCursorMoved(m_cursor);
}

void HexView::keyPressEvent(QKeyEvent* event) {
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  // A page is the visible rows in bytes, so PageDown with 30 rows moves 480 bytes.
  const auto page = static_cast<int64_t>(VisibleRows()) * kRowBytes;
  switch (event->key()) {
    case Qt::Key_Left: MoveCursor(-1); break;
    case Qt::Key_Right: MoveCursor(1); break;
    case Qt::Key_Up: MoveCursor(-kRowBytes); break;
    case Qt::Key_Down: MoveCursor(kRowBytes); break;
    case Qt::Key_PageUp: MoveCursor(-page); break;
    case Qt::Key_PageDown: MoveCursor(page); break;
    case Qt::Key_Home:
      if (ctrl) SetCursor(0);
      else MoveCursor(-static_cast<int64_t>(m_cursor % kRowBytes));
      break;
    case Qt::Key_End:
      if (ctrl) SetCursor(UINT64_MAX);
      else MoveCursor(kRowBytes - 1 - static_cast<int64_t>(m_cursor % kRowBytes));
      break;
    // Other keys go to the base class and are not accepted here.
    default: QAbstractScrollArea::keyPressEvent(event); return;
  }
  event->accept();
}

void HexView::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  const QFontMetricsF fm(font());
  const qreal cw = std::max<qreal>(fm.horizontalAdvance(QLatin1Char('0')), 1);
  const qreal x = event->position().x() + horizontalScrollBar()->value();
  // The row is counted from the top of the viewport and added to TopRow below; the column is a
  // whole multiple of the width of '0'.
  const int row = static_cast<int>(event->position().y() / std::max<qreal>(fm.height(), 1));
  const int column = static_cast<int>(x / cw);
  int byte = -1;
  for (int i = 0; i < kRowBytes && byte < 0; ++i)
    if ((column >= ByteColumn(i) && column < ByteColumn(i) + 2) || column == CharColumn(i)) byte = i;
  if (byte < 0 || row < 0) return;
  const uint64_t at = (TopRow() + static_cast<uint64_t>(row)) * kRowBytes + static_cast<uint64_t>(byte);
  // Clicks below the last byte, as in a short final row, leave the cursor where it was.
  if (at >= m_bytes.size()) return;
  m_cursor = at;
  m_highlight = 0;
  Moved(false);
}
