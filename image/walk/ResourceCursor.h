// A reader over the bytes of one resource's data, used by the decoders of the
// resource templates (string tables, menus, dialogs, accelerators, message
// tables). Every read checks the bytes that are left; a read past the end
// reads nothing, gives zero or an empty text, and marks the cursor cut, so a
// decoder stops at the first field its data does not hold. Positions are
// relative to the start of the data, and so is 32-bit alignment: the
// templates align their items to the start of the resource.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// How a decoded template ended.
enum class ResourceFormEnd : uint8_t {
  kWhole,    // the template ended where its format says
  kCut,      // the data ended first: what was read is kept
  kTooDeep,  // menus nested deeper than kMaxMenuDepth: the items below are left out
  kBudget,   // more than a real template holds: message texts past the data's size (blocks sharing
             // their entries), menu items past kMaxMenuItems, messages past kMaxMessages
};
// "whole", "cut", "too deep", "budget".
const char* ResourceFormEndText(ResourceFormEnd end);

// A field that is either a number (0xFFFF then a 16-bit ordinal) or a
// NUL-terminated UTF-16 string (an empty one when the first unit is 0).
struct NameOrOrdinal {
  bool isOrdinal = false;
  uint16_t ordinal = 0;
  std::string text;  // UTF-8
};

class ResourceCursor {
 public:
  explicit ResourceCursor(std::span<const uint8_t> data, size_t at = 0) : m_data(data), m_at(at) {}

  size_t Offset() const { return m_at; }
  size_t Size() const { return m_data.size(); }
  size_t Left() const { return m_at < m_data.size() ? m_data.size() - m_at : 0; }
  // A read went past the end.
  bool Cut() const { return m_cut; }

  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  int16_t I16() { return static_cast<int16_t>(U16()); }
  // Moves n bytes on (cut when fewer are left).
  void Skip(size_t n);
  // Moves to the next multiple of 4 from the start of the data.
  void Align4();
  // The UTF-16 units up to a NUL unit, which is passed; without one the text
  // runs to the end of the data and the cursor is cut.
  std::string Sz();
  // Exactly `units` UTF-16 units as text (NULs included as they are not
  // terminators here); fewer when the data ends first (cut).
  std::string Utf16(size_t units);
  NameOrOrdinal SzOrOrdinal();
  std::span<const uint8_t> Bytes(size_t n);

 private:
  std::span<const uint8_t> m_data;
  size_t m_at = 0;
  bool m_cut = false;
};
