/*
 * Draws a lazily decoded disassembly of one section as rows, with a cursor, a selection anchor and
 * a top row, all held as RVAs within [m_lo, m_hi). Every decode goes through Decode, which clips
 * the byte budget to the section's end and adds the decoded bytes to a running total. The rows on
 * screen are cached in m_shown and dropped whenever the top, the size or the font changes.
 * Scrolling forward decodes from the top, and scrolling back steps through Before. A dragged
 * scroll bar maps its value through m_scale and realigns with Sync. Keys and clicks move the
 * cursor through SetCursor, which reports each move through onCursorMoved.
 */
#include "CodeView.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

#include "VisibleText.h"
#include "format/PeParser.h"
#include "text/TableText.h"

namespace {

// Character widths of the columns after the address: label, bytes (those
// of a longer instruction are cut with "…"), instruction; the comment takes
// the rest.
constexpr int kLabelChars = 24;
constexpr int kShownBytes = 10;
// Two hex digits and a space per shown byte, plus room for the trailing ellipsis: 3 * 10 + 2 = 32
// characters.
constexpr int kBytesChars = 3 * kShownBytes + 2;
constexpr int kTextChars = 44;
// The scroll bar gets at most 2^30 steps, which keeps its range within int; a larger section puts
// several bytes on each step through m_scale.
constexpr uint64_t kMostSteps = uint64_t{1} << 30;

// A name read from the image, its controls spelled out as everywhere.
std::string NameText(const std::string& raw) { return raw.empty() ? raw : VisibleText(DecodeCp936(raw)).toStdString(); }

// Hex of at most `most` leading bytes, separated by spaces; a 12-byte instruction with most 10
// gives ten pairs and then " …".
std::string ByteCells(const CodeInstruction& insn, size_t most) {
  std::string text;
  const size_t n = std::min<size_t>(insn.length, most);
  for (size_t i = 0; i < n; ++i) {
    if (i) text += ' ';
    text += CPeParser::Hex8(insn.bytes[i]);
  }
  if (n < insn.length) text += " …";
  return text;
}

}  // namespace

CodeView::CodeView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  QFont font("Monospace");
  font.setStyleHint(QFont::TypeWriter);
  setFont(font);
  // One bar step is one scale unit; the actionTriggered handler below turns steps and pages into
  // rows.
  verticalScrollBar()->setSingleStep(1);
  horizontalScrollBar()->setSingleStep(1);
  // A step or a page of the bar is rows, not bytes; a drag lands where it is let go.
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
    const int visible = VisibleRows();
    int rows = 0;
    if (action == QAbstractSlider::SliderSingleStepAdd) rows = 1;
    else if (action == QAbstractSlider::SliderSingleStepSub) rows = -1;
    else if (action == QAbstractSlider::SliderPageStepAdd) rows = visible;
    else if (action == QAbstractSlider::SliderPageStepSub) rows = -visible;
    // Moves of the slider itself return here and reach scrollContentsBy instead.
    if (rows == 0) return;
    ScrollRows(rows);
    // SetTop has already set the value; resetting the slider position keeps Qt from applying its
    // own one-unit or page move on top of it.
    verticalScrollBar()->setSliderPosition(static_cast<int>((m_top - m_lo) / m_scale));
  });
  // With m_hi equal to m_lo the range is empty until a GoTo.
  UpdateScrollBars();
}

void CodeView::SetReader(CodeReader* reader) {
  m_reader = reader;
  // Every position and the cache are reset, so nothing from the previous reader survives; m_hi
  // equal to m_lo marks that nothing is shown, which paint and scrolling test for.
  m_lo = m_top = m_cursor = m_anchor = 0;
  m_hi = 0;
  m_shown.clear();
  m_shownValid = false;
  m_decodedBytes = 0;
  UpdateScrollBars();
  viewport()->update();
}

bool CodeView::GoTo(uint32_t rva) {
  if (m_reader == nullptr || !m_reader->Decodes()) return false;
  const std::optional<std::pair<uint32_t, uint64_t>> extent = m_reader->Extent(rva);
  // Extent gives [start, end) of the section holding rva; an rva at or past the end is refused.
  if (!extent || rva >= extent->second) return false;
  m_lo = extent->first;
  m_hi = extent->second;
  // Ceiling division: a section of 3·2^30 bytes gets scale 3, which keeps its steps at 2^30, and
  // any section up to 2^30 bytes has scale 1.
  m_scale = std::max<uint64_t>(1, (m_hi - m_lo + kMostSteps - 1) / kMostSteps);
  // The range is set before SetTop, so the new top's value fits the new range.
  UpdateScrollBars();
  SetTop(rva);
  SetCursor(rva);
  return true;
}

int CodeView::VisibleRows() const {
  // The line height is floored at one pixel, so the division never divides by zero, and at least
  // one row is reported.
  const qreal line = std::max<qreal>(QFontMetricsF(font()).height(), 1);
  return std::max(1, static_cast<int>(viewport()->height() / line));
}

CodeListing CodeView::Decode(uint32_t rva, size_t count, uint64_t budget) {
  // Outside the section the result is an empty listing; the budget is capped at the bytes left
  // before m_hi.
  if (m_reader == nullptr || rva < m_lo || rva >= m_hi) return {};
  CodeListing listing = m_reader->Decode(rva, count, std::min<uint64_t>(budget, m_hi - rva));
  for (const CodeInstruction& insn : listing.instructions) m_decodedBytes += insn.length;
  return listing;
}

std::vector<CodeInstruction> CodeView::Rows(uint32_t rva, size_t count) {
  // A budget of 2^20 per call, which Decode clips further to the section's end.
  return Decode(rva, count, uint64_t{1} << 20).instructions;
}

const std::vector<CodeInstruction>& CodeView::Shown() {
  if (!m_shownValid) {
    // One more row than fits, so a partly visible last row is drawn and SetCursor can recognise a
    // cursor just below the screen.
    m_shown = Rows(m_top, static_cast<size_t>(VisibleRows()) + 1);
    m_shownValid = true;
  }
  return m_shown;
}

std::optional<CodeInstruction> CodeView::CursorInstruction() {
  // The cached rows are used when the cursor is on screen; otherwise one instruction is decoded at
  // the cursor.
  for (const CodeInstruction& insn : Shown())
    if (insn.rva == m_cursor) return insn;
  std::vector<CodeInstruction> rows = Rows(m_cursor, 1);
  if (rows.empty()) return std::nullopt;
  return rows.front();
}

uint32_t CodeView::Before(uint32_t rva) {
  // At or before the section's start, or past its end, the answer is the start itself.
  if (rva <= m_lo || rva > m_hi) return m_lo;
  // Back up kBackBytes, or only as far as m_lo when the section starts nearer: with m_lo 0x1000
  // and rva 0x1020, decoding starts at 0x1000.
  const uint32_t from = rva - std::min<uint32_t>(kBackBytes, rva - m_lo);
  // The byte budget rva - from keeps the decode from crossing rva.
  const CodeListing back = Decode(from, kBackBytes + 1, rva - from);
  const auto& insns = back.instructions;
  // The decode is in step when its last instruction ends exactly at rva.
  if (!insns.empty() && uint64_t{insns.back().rva} + insns.back().length == rva) return insns.back().rva;
  // Out of step: the nearest start whose instruction ends at rva.
  for (uint32_t k = 1; k <= 16 && k <= rva - m_lo; ++k) {
    const CodeListing one = Decode(rva - k, 1, k);
    if (!one.instructions.empty() && one.instructions.front().length == k) return rva - k;
  }
  // No exact fit: the last start found in the stretch, or the stretch's start when nothing
  // decoded.
  return insns.empty() ? from : insns.back().rva;
}

uint32_t CodeView::Sync(uint32_t rva) {
  if (rva <= m_lo) return m_lo;
  const uint32_t from = rva - std::min<uint32_t>(kBackBytes, rva - m_lo);
  // The budget reaches one byte past rva, so an instruction that starts at rva is included.
  const CodeListing listing = Decode(from, 2 * kBackBytes, rva - from + 1);
  // Decoding from before rva lets the instruction boundaries settle, so the first start at or
  // after rva lines up with the code around it.
  for (const CodeInstruction& insn : listing.instructions)
    if (insn.rva >= rva) return insn.rva;
  // Nothing reached rva: the last start found, or rva itself when nothing decoded.
  return listing.instructions.empty() ? rva : listing.instructions.back().rva;
}

void CodeView::SetTop(uint32_t rva) {
  // The cache stays valid only while the top is unchanged.
  if (rva != m_top || !m_shownValid) m_shownValid = false;
  m_top = rva;
  // m_movingBar tells scrollContentsBy that this value change comes from the view, so the top is
  // not resynchronised from the bar.
  m_movingBar = true;
  verticalScrollBar()->setValue(static_cast<int>((m_top - m_lo) / m_scale));
  m_movingBar = false;
  viewport()->update();
}

void CodeView::ScrollRows(int rows) {
  if (m_reader == nullptr || m_hi <= m_lo) return;
  uint32_t top = m_top;
  if (rows > 0) {
    // Decodes rows+1 instructions; the one at index rows becomes the top, or the last one when the
    // section ends first (rows 3 takes the fourth instruction).
    const std::vector<CodeInstruction> next = Rows(top, static_cast<size_t>(rows) + 1);
    if (!next.empty()) top = next[std::min<size_t>(static_cast<size_t>(rows), next.size() - 1)].rva;
  } else {
    // Steps back one instruction at a time through Before and stops at the section's start.
    for (int i = 0; i < -rows && top > m_lo; ++i) top = Before(top);
  }
  SetTop(top);
}

void CodeView::SetCursor(uint32_t rva, bool extend) {
  m_cursor = rva;
  if (!extend) m_anchor = rva;
  const auto visible = static_cast<size_t>(VisibleRows());
  // A cursor above the screen becomes the top row.
  if (rva < m_top) {
    SetTop(rva);
  } else {
    const std::vector<CodeInstruction>& shown = Shown();
    // Only the first VisibleRows rows count as on screen; the extra cached row is the one just
    // below.
    const size_t n = std::min(shown.size(), visible);
    const bool onScreen = std::any_of(shown.begin(), shown.begin() + static_cast<ptrdiff_t>(n),
                                      [rva](const CodeInstruction& i) { return i.rva == rva; });
    if (!onScreen) {
      // Just below the screen: the last row; farther: the top.
      const bool near = n < shown.size() && shown[n].rva == rva;
      uint32_t top = rva;
      if (near)
        for (size_t i = 1; i < visible && top > m_lo; ++i) top = Before(top);
      SetTop(top);
    }
  }
  // Runs on every path, so the repaint and the callback follow each move, including one that stays
  // on screen.
  Moved();
}

void CodeView::MoveCursorRows(int rows, bool extend) {
  uint32_t at = m_cursor;
  if (rows > 0) {
    // Same stepping as ScrollRows, but from the cursor rather than the top.
    const std::vector<CodeInstruction> next = Rows(at, static_cast<size_t>(rows) + 1);
    if (!next.empty()) at = next[std::min<size_t>(static_cast<size_t>(rows), next.size() - 1)].rva;
  } else {
    for (int i = 0; i < -rows && at > m_lo; ++i) at = Before(at);
  }
  // A page keeps the cursor where it was on the screen.
  if (std::abs(rows) > 1) ScrollRows(rows);
  // SetCursor comes after any page scroll, so it sees the new top and scrolls again only when the
  // cursor would leave the screen.
  SetCursor(at, extend);
}

void CodeView::Moved() {
  viewport()->update();
  if (onCursorMoved) onCursorMoved(m_cursor);
}

std::array<std::string, 5> CodeView::Cells(const CodeInstruction& insn) {
  // The label cell gets a colon, and the bytes cell shows at most kShownBytes bytes.
  return {CPeParser::Hex64(insn.va), insn.label ? NameText(*insn.label) + ":" : std::string(),
          ByteCells(insn, kShownBytes), insn.text, NameText(insn.targetName)};
}

std::string CodeView::Line(const CodeInstruction& insn) {
  // Every stored byte rather than kShownBytes, tab-separated, and no label column.
  return CPeParser::Hex64(insn.va) + '\t' + ByteCells(insn, sizeof insn.bytes) + '\t' + insn.text + '\t' +
         NameText(insn.targetName);
}

std::string CodeView::SelectedText() {
  // The selection runs between anchor and cursor, whichever way round it was made.
  const uint32_t from = std::min(m_anchor, m_cursor);
  const uint32_t to = std::max(m_anchor, m_cursor);
  std::string text;
  size_t lines = 0;
  uint32_t at = from;
  while (lines < kMaxCopyRows) {
    // Decodes in batches of 4096 and continues from the end of each batch's last instruction.
    const std::vector<CodeInstruction> batch = Rows(at, 4096);
    if (batch.empty()) break;
    for (const CodeInstruction& insn : batch) {
      // A row past the selection's later end, or one beyond kMaxCopyRows, ends the copy.
      if (insn.rva > to || lines >= kMaxCopyRows) return text;
      text += Line(insn) + '\n';
      ++lines;
    }
    const uint64_t next = uint64_t{batch.back().rva} + batch.back().length;
    // Stops once the next start lies past the selection or reaches the section's end.
    if (next > to || next >= m_hi) break;
    at = static_cast<uint32_t>(next);
  }
  return text;
}

void CodeView::UpdateScrollBars() {
  const int visible = VisibleRows();
  // The last step is (size-1)/scale, so value·scale stays inside the section; 0x2000 bytes at
  // scale 1 give the range 0..0x1FFF.
  const uint64_t steps = m_hi > m_lo ? (m_hi - m_lo - 1) / m_scale : 0;
  // setRange can clamp the value and so call scrollContentsBy; the flag keeps that from resyncing
  // the top.
  m_movingBar = true;
  verticalScrollBar()->setRange(0, static_cast<int>(steps));
  verticalScrollBar()->setPageStep(visible);
  const qreal cw = QFontMetricsF(font()).horizontalAdvance(QLatin1Char('0'));
  const int width = static_cast<int>((18 + kLabelChars + kBytesChars + kTextChars + 40) * cw);
  // Only the width beyond the viewport scrolls; a wide enough window gets an empty horizontal
  // range.
  horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
  horizontalScrollBar()->setPageStep(viewport()->width());
  m_movingBar = false;
}

void CodeView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // A new height changes VisibleRows and with it the number of cached rows.
  m_shownValid = false;
  UpdateScrollBars();
}

void CodeView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    // A new font changes the line height, and so the row count and the column widths.
    m_shownValid = false;
    UpdateScrollBars();
  }
}

void CodeView::scrollContentsBy(int, int dy) {
  // The bar was dragged: the first instruction at or after its place.
  if (dy != 0 && !m_movingBar && m_hi > m_lo) {
    // Bar value times scale gives the byte position: scale 3 and value 100 give m_lo + 300.
    const uint64_t at = m_lo + uint64_t(std::max(verticalScrollBar()->value(), 0)) * m_scale;
    if (at != m_top) {
      // Clamped to the last byte, then moved to the first instruction start at or after it.
      m_top = Sync(static_cast<uint32_t>(std::min<uint64_t>(at, m_hi - 1)));
      m_shownValid = false;
    }
  }
  // Horizontal scrolling only needs the repaint, since paint reads the bar's value.
  viewport()->update();
}

void CodeView::wheelEvent(QWheelEvent* event) {
  // A notch is 120 units of angle delta and scrolls three rows, back for a positive delta; a delta
  // under one notch scrolls nothing.
  const int notches = event->angleDelta().y() / 120;
  if (notches != 0) ScrollRows(-3 * notches);
  event->accept();
}

void CodeView::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  const QPalette& pal = palette();
  p.fillRect(viewport()->rect(), pal.base());
  // Before the first GoTo only the background is drawn.
  if (m_reader == nullptr || m_hi <= m_lo) return;
  const QFontMetricsF fm(font());
  const qreal cw = fm.horizontalAdvance(QLatin1Char('0'));
  const qreal lh = fm.height();
  const qreal left = -horizontalScrollBar()->value();
  const std::vector<CodeInstruction>& rows = Shown();
  // The address column is as wide as the hex text of the section's start, plus two characters of
  // gap.
  const int addrChars = static_cast<int>(CPeParser::Hex64(m_lo).size()) + 2;
  const qreal x[5] = {left, left + addrChars * cw, left + (addrChars + kLabelChars) * cw,
                      left + (addrChars + kLabelChars + kBytesChars) * cw,
                      left + (addrChars + kLabelChars + kBytesChars + kTextChars) * cw};
  const uint32_t selFrom = std::min(m_anchor, m_cursor);
  const uint32_t selTo = std::max(m_anchor, m_cursor);
  const QColor dim = pal.color(QPalette::PlaceholderText);
  for (size_t r = 0; r < rows.size(); ++r) {
    const CodeInstruction& insn = rows[r];
    const qreal y = static_cast<qreal>(r) * lh;
    if (insn.rva >= selFrom && insn.rva <= selTo) {
      // The cursor row gets the full highlight only while the view has focus; the other selected
      // rows get a lighter shade.
      const QColor back = insn.rva == m_cursor && hasFocus() ? pal.color(QPalette::Highlight)
                                                              : pal.color(QPalette::Highlight).lighter(160);
      p.fillRect(QRectF(0, y, viewport()->width(), lh), back);
    }
    const std::array<std::string, 5> cells = Cells(insn);
    const qreal base = y + fm.ascent();
    for (size_t c = 0; c < cells.size(); ++c) {
      QString text = QString::fromStdString(cells[c]);
      // A label longer than its column is cut and ends in an ellipsis, so it does not run into the
      // bytes.
      if (c == 1 && text.size() > kLabelChars - 1) text = text.left(kLabelChars - 2) + QStringLiteral("…");
      // Address and bytes are dimmed, label and comment drawn in the link colour, the instruction
      // in plain text.
      p.setPen(c == 0 || c == 2 ? dim : pal.color(c == 1 || c == 4 ? QPalette::Link : QPalette::Text));
      p.drawText(QPointF(x[c], base), text);
    }
  }
}

int CodeView::RowAt(qreal y) const { return static_cast<int>(y / std::max<qreal>(QFontMetricsF(font()).height(), 1)); }

void CodeView::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers();
  const bool shift = mods & Qt::ShiftModifier;
  const bool ctrl = mods & Qt::ControlModifier;
  // A page is one row short of the screen, so one row from before stays in view.
  const int page = std::max(1, VisibleRows() - 1);
  switch (event->key()) {
    case Qt::Key_Up: MoveCursorRows(-1, shift); break;
    case Qt::Key_Down: MoveCursorRows(1, shift); break;
    case Qt::Key_PageUp: MoveCursorRows(-page, shift); break;
    case Qt::Key_PageDown: MoveCursorRows(page, shift); break;
    case Qt::Key_Home:
      // Only Ctrl+Home is handled here; plain Home goes to the base class.
      if (!ctrl) return QAbstractScrollArea::keyPressEvent(event);
      SetTop(m_lo);
      SetCursor(m_lo, shift);
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (auto insn = CursorInstruction(); insn && onActivated) onActivated(*insn);
      break;
    case Qt::Key_Backspace:
      if (mods != Qt::NoModifier) return QAbstractScrollArea::keyPressEvent(event);
      if (onBack) onBack();
      break;
    case Qt::Key_Left:
    case Qt::Key_Right:
      // Only Alt with an arrow navigates; other arrow keys go to the base class.
      if (mods != Qt::AltModifier) return QAbstractScrollArea::keyPressEvent(event);
      if (event->key() == Qt::Key_Left ? onBack != nullptr : onForward != nullptr)
        event->key() == Qt::Key_Left ? onBack() : onForward();
      break;
    case Qt::Key_C:
      if (!ctrl) return QAbstractScrollArea::keyPressEvent(event);
      if (onCopy) onCopy();
      break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
  }
  event->accept();
}

void CodeView::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  const int row = RowAt(event->position().y());
  const std::vector<CodeInstruction>& rows = Shown();
  // A click below the last decoded row does nothing.
  if (row < 0 || static_cast<size_t>(row) >= rows.size()) return;
  SetCursor(rows[static_cast<size_t>(row)].rva, event->modifiers() & Qt::ShiftModifier);
}

void CodeView::mouseDoubleClickEvent(QMouseEvent* event) {
  const int row = RowAt(event->position().y());
  const std::vector<CodeInstruction>& rows = Shown();
  if (row < 0 || static_cast<size_t>(row) >= rows.size()) return;
  // A copy, since SetCursor may re-decode and replace the cached rows that the reference points
  // into.
  const CodeInstruction insn = rows[static_cast<size_t>(row)];
  SetCursor(insn.rva);
  if (onActivated) onActivated(insn);
}
