// Names and texts read from a file, spelled so that they stay on one line of
// whatever shows them and cannot steer a terminal: the C0 controls as \xNN,
// the C1 controls (UTF-8 C2 80 to C2 9F; U+009B is a CSI, U+0085 a line
// break) as \u0080..\u009F, the line and paragraph separators as \u2028 and
// \u2029, DEL as \x7F. Everything else, bad UTF-8 too, is left as it is.
// It knows nothing of PE, so the viewer's texts share it with the dumps.
#pragma once

#include <string>
#include <string_view>

#include "HexText.h"

struct OneLineSpelling {
  bool keepDel = false;        // DEL as itself (dump rows: one character a byte)
  bool keepNewlines = false;   // '\n' as itself (texts shown over several lines)
  bool namedWhitespace = false;  // \n, \r and \t by name rather than \x0A...
};

// Whether a byte may begin something that AppendOneLine spells out.
inline bool MayNeedOneLineSpelling(unsigned char u) { return u < 0x20 || u == 0x7F || u == 0xC2 || u == 0xE2; }

inline void AppendOneLine(std::string& out, std::string_view text, OneLineSpelling how = {}) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    const auto u = static_cast<unsigned char>(ch);
    if (!MayNeedOneLineSpelling(u)) {
      out.push_back(ch);
      continue;
    }
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    const auto third = i + 2 < text.size() ? static_cast<unsigned char>(text[i + 2]) : 0;
    char buf[6];
    if (u == 0xC2 && next >= 0x80 && next <= 0x9F) {
      out += "\\u00";
      out.append(buf, hex::Put(buf, next, 2));
      ++i;
    } else if (u == 0xE2 && next == 0x80 && (third == 0xA8 || third == 0xA9)) {
      out += third == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
    } else if (u >= 0x80 || (u == 0x7F && how.keepDel) || (ch == '\n' && how.keepNewlines)) {
      out.push_back(ch);
    } else if (how.namedWhitespace && (ch == '\n' || ch == '\r' || ch == '\t')) {
      out += ch == '\n' ? "\\n" : ch == '\r' ? "\\r" : "\\t";
    } else {
      out += "\\x";
      out.append(buf, hex::Put(buf, u, 2));
    }
  }
}

inline std::string OneLine(std::string_view text, OneLineSpelling how = {}) {
  std::string out;
  out.reserve(text.size());
  AppendOneLine(out, text, how);
  return out;
}
