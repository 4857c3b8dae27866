// The length of a text in bytes of the program's multi-byte code page (936):
// an ASCII character takes one byte, any other character two. Edit limits
// and their validation count this way, so a limit of 8 holds 8 Latin letters
// or 4 Chinese characters, whatever the UTF-8 length.
#pragma once

#include <cstddef>
#include <string_view>

inline size_t MultiByteLength(std::string_view utf8) {
  size_t n = 0;
  for (unsigned char c : utf8) {
    if (c < 0x80) n += 1;
    else if ((c & 0xC0) != 0x80) n += 2;  // the lead byte of a non-ASCII character
  }
  return n;
}
