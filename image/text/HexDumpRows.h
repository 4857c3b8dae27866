// The rows of a hex dump, made one at a time: 16 bytes a row at addresses
// that are multiples of 16, each with its address, the byte values and the
// characters (bytes 0x20 to 0x7F stand for themselves, others for "."). The
// first row is indented to the first byte's column; the last may be short.
// CPeParser::HexDumpText writes these rows as one table text; a view that
// shows a large dump asks for the rows it shows and keeps only the bytes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

class HexDumpRows {
 public:
  HexDumpRows() = default;
  // The rows of `bytes`, the first of which lies at address `start`. The
  // bytes are not copied: they must outlive this object.
  HexDumpRows(std::span<const uint8_t> bytes, uint64_t start) : m_bytes(bytes), m_start(start) {}

  // The character that stands for a byte.
  static constexpr char CharOf(uint8_t b) { return b >= 0x20 && b <= 0x7F ? static_cast<char>(b) : '.'; }

  std::span<const uint8_t> Bytes() const { return m_bytes; }
  uint64_t Start() const { return m_start; }
  uint64_t Count() const;
  // Row r (below Count()) as table text without its final '|': its cells
  // joined by ',', the characters escaped.
  void AppendRowText(uint64_t r, std::string& out) const;
  // Row r's cells as a list shows them: the address, the byte values (" 4D 5A
  // ... "), the characters; all empty for a row past the last.
  std::array<std::string, 3> Cells(uint64_t r) const;

 private:
  uint64_t FirstRow() const { return m_start & ~uint64_t(15); }
  // The byte values and the characters of row r, characters escaped or not.
  void AppendBytes(uint64_t r, std::string& out) const;
  void AppendChars(uint64_t r, bool escaped, std::string& out) const;

  std::span<const uint8_t> m_bytes;
  uint64_t m_start = 0;
};
