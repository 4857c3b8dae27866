// HexView: a read-only view of a buffer of bytes as rows of an offset, 16
// byte values and their characters, in a fixed-pitch font. Only the rows on
// screen are drawn, each when it is painted, and the scroll bar counts rows,
// so that a buffer of gigabytes shows at once (up to 2^31 - 1 rows: 32 GiB).
// A cursor byte and a highlighted run after it (a match) can be set and
// moved with the keys and the mouse. The bytes are not copied: whoever sets
// them clears them before they go.
#pragma once

#include <QAbstractScrollArea>
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

class HexView : public QAbstractScrollArea {
 public:
  explicit HexView(QWidget* parent = nullptr);

  // Shows `bytes` from their start, the cursor on the first byte.
  void SetBytes(std::span<const uint8_t> bytes);
  // Shows nothing: the bytes may go after this.
  void Clear() { SetBytes({}); }
  std::span<const uint8_t> Bytes() const { return m_bytes; }

  // Puts the cursor on a byte (the last one when past the end) with the
  // `length` bytes from it highlighted, and scrolls it into view: a row
  // off screen is brought near the top.
  void SetCursor(uint64_t offset, uint64_t length = 0);
  uint64_t Cursor() const { return m_cursor; }
  uint64_t HighlightLength() const { return m_highlight; }

  // The rows shown (the last may be short), the first on screen, and how
  // many whole rows the view holds.
  uint64_t RowCount() const;
  uint64_t TopRow() const;
  int VisibleRows() const;
  // Row r's cells as drawn: the offset (8 digits, more for a larger buffer),
  // the byte values (" 4D 5A ... 07 - 08 ... "), the characters (0x20 to
  // 0x7F for themselves, others as "."; DEL is drawn as DumpCharsText draws
  // it); all empty past the last row.
  std::array<std::string, 3> RowCells(uint64_t row) const;

  // Called after the cursor moved, with its offset.
  std::function<void(uint64_t)> onCursorMoved;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  int OffsetDigits() const;
  // The character columns where the bytes and the characters begin.
  int ByteColumn(int i) const;
  int CharColumn(int i) const;
  int LineChars() const;
  void UpdateScrollBars();
  // Moves the cursor by a number of bytes (within the buffer), keeping it on screen.
  void MoveCursor(int64_t delta);
  void Moved(bool nearTop);

  std::span<const uint8_t> m_bytes;
  uint64_t m_cursor = 0;
  uint64_t m_highlight = 0;
};
