#include "TerminalText.h"

#include <cstdio>

namespace {

std::string Safe(std::string_view text, bool keepDel) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto u = static_cast<unsigned char>(c);
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    const auto third = i + 2 < text.size() ? static_cast<unsigned char>(text[i + 2]) : 0;
    if (u == 0xC2 && next >= 0x80 && next <= 0x9F) {
      // A C1 control in UTF-8 (U+0080 to U+009F; U+009B is a CSI, U+0085 a line break).
      char buf[7];
      std::snprintf(buf, sizeof buf, "\\u%04X", next);
      out += buf;
      ++i;
    } else if (u == 0xE2 && next == 0x80 && (third == 0xA8 || third == 0xA9)) {
      // The line and paragraph separators U+2028 and U+2029.
      out += third == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
    } else if (u < 0x20 || (u == 0x7F && !keepDel)) {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\x%02X", u);
      out += buf;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string Joined(const std::vector<std::string>& cells, bool keepDel) {
  std::string line;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i) line.push_back('\t');
    line += Safe(cells[i], keepDel);
  }
  return line;
}

}  // namespace

std::string TerminalSafe(std::string_view text) { return Safe(text, false); }

std::string TabLine(const std::vector<std::string>& cells) { return Joined(cells, false); }

std::string DumpRowLine(const std::vector<std::string>& cells) { return Joined(cells, true); }
