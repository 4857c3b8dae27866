// CodeView: the instructions of one section (or the headers) as rows of an
// address (VA), a label where a known function starts, the bytes, the
// instruction and its target's name, in a fixed-pitch font. Nothing is
// decoded up front: a paint decodes the rows on screen from the top row's
// RVA. The scroll bar counts bytes of the section, so a section of any size
// opens at once; dragging it lands on the first instruction at or after the
// place, found by decoding from a little before it. A row up re-decodes the
// fixed stretch of kBackBytes before the top and takes the instruction that
// ends there (x86 code falls back into step within a few instructions).
// The cursor is an instruction; Shift with the arrows selects rows.
#pragma once

#include <QAbstractScrollArea>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "code/CodeReader.h"

class CodeView : public QAbstractScrollArea {
 public:
  // How far back a row up decodes from.
  static constexpr uint32_t kBackBytes = 64;

  explicit CodeView(QWidget* parent = nullptr);

  // Decodes with `reader` (which must live until Clear or the next SetReader),
  // showing nothing until GoTo.
  void SetReader(CodeReader* reader);
  void Clear() { SetReader(nullptr); }
  CodeReader* Reader() const { return m_reader; }

  // Shows the section holding rva from rva on, the cursor on it; false when
  // no section holds it or the machine is not decoded.
  bool GoTo(uint32_t rva);
  // The cursor's instruction and the other end of the selection.
  uint32_t Cursor() const { return m_cursor; }
  uint32_t Anchor() const { return m_anchor; }
  // The shown section's RVAs [first, second); empty before a GoTo.
  std::pair<uint32_t, uint64_t> Extent() const { return {m_lo, m_hi}; }
  uint32_t TopRva() const { return m_top; }
  int VisibleRows() const;

  // The instructions from rva on (count at most), within the shown section.
  std::vector<CodeInstruction> Rows(uint32_t rva, size_t count);
  // The cursor's instruction; nothing when there is none.
  std::optional<CodeInstruction> CursorInstruction();
  // The selected rows, each as the dump writes it (VA, bytes, instruction,
  // comment, tab-separated), a line feed after each; at most kMaxCopyRows.
  std::string SelectedText();
  static constexpr size_t kMaxCopyRows = 100000;
  // One row's cells as drawn: VA, label, bytes, instruction, comment.
  static std::array<std::string, 5> Cells(const CodeInstruction& insn);
  // A row as the dump writes it.
  static std::string Line(const CodeInstruction& insn);

  // Moves the top by rows (back when negative), the cursor with it when it
  // would leave the screen.
  void ScrollRows(int rows);
  // Puts the cursor on an instruction shown or after the top (the selection
  // collapses unless `extend`), scrolling it into view.
  void SetCursor(uint32_t rva, bool extend = false);

  // Every byte decoded since the reader was set: what a paint or a scroll cost.
  uint64_t DecodedBytes() const { return m_decodedBytes; }

  // Called when the cursor moves; Enter or a double-click on a row; Ctrl+C.
  std::function<void(uint32_t)> onCursorMoved;
  std::function<void(const CodeInstruction&)> onActivated;
  std::function<void()> onCopy;
  // Backspace or Alt+Left; Alt+Right.
  std::function<void()> onBack;
  std::function<void()> onForward;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void changeEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  CodeListing Decode(uint32_t rva, size_t count, uint64_t budget);
  // The rows on screen (decoded once per top).
  const std::vector<CodeInstruction>& Shown();
  // The instruction before rva (rva itself at the section's start).
  uint32_t Before(uint32_t rva);
  // The first instruction at or after rva.
  uint32_t Sync(uint32_t rva);
  void SetTop(uint32_t rva);
  void UpdateScrollBars();
  int RowAt(qreal y) const;
  void MoveCursorRows(int rows, bool extend);
  void Moved();

  CodeReader* m_reader = nullptr;
  uint32_t m_lo = 0;
  uint64_t m_hi = 0;
  uint32_t m_top = 0;
  uint32_t m_cursor = 0;
  uint32_t m_anchor = 0;
  uint64_t m_scale = 1;  // bytes a step of the scroll bar
  bool m_movingBar = false;  // the view sets the bar: no resync
  std::vector<CodeInstruction> m_shown;
  bool m_shownValid = false;
  uint64_t m_decodedBytes = 0;
};
