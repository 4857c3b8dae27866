// An accelerator table (RT_ACCELERATOR): entries of 8 bytes (flags, key,
// command id, padding), the last marked by flag 0x80.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "walk/ResourceCursor.h"

inline constexpr uint32_t RT_ACCELERATOR = 9;
inline constexpr uint16_t ACCEL_VIRTKEY = 0x01, ACCEL_NOINVERT = 0x02, ACCEL_SHIFT = 0x04, ACCEL_CONTROL = 0x08,
                          ACCEL_ALT = 0x10, ACCEL_LAST = 0x80;

struct Accelerator {
  uint16_t flags = 0;
  uint16_t key = 0;  // a virtual key with ACCEL_VIRTKEY, else a character
  uint16_t id = 0;   // the command
};

struct AcceleratorTable {
  std::vector<Accelerator> entries;
  ResourceFormEnd end = ResourceFormEnd::kWhole;  // kCut: no entry marked last
};

AcceleratorTable ParseAccelerators(std::span<const uint8_t> data);

// "Ctrl+Shift+Alt+F5", "Ctrl+O", "Alt+Enter", "a": the modifiers of the
// flags and the key, a virtual key by its name ("PgDn", "Num 5", "VK 0xE5"
// when it has none), a character as itself ("Ctrl+C" for a control
// character; one above 0x7F as the character of that code point).
std::string AcceleratorKeyText(const Accelerator& a);
