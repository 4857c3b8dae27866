#include "VisibleText.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

bool IsControl(unsigned char u) { return u < 0x20 || u == 0x7F; }

// 0xC2 leads every C1 control in UTF-8, 0xE2 the line and paragraph
// separators (and both some printable characters).
bool MayNeedSpelling(unsigned char u) { return IsControl(u) || u == 0xC2 || u == 0xE2; }

}  // namespace

QString VisibleText(std::string_view utf8, bool keepNewlines) {
  const auto clean = std::none_of(utf8.begin(), utf8.end(),
                                  [](char c) { return MayNeedSpelling(static_cast<unsigned char>(c)); });
  if (clean) return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  std::string out;
  out.reserve(utf8.size() + 16);
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto u = static_cast<unsigned char>(utf8[i]);
    const auto next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0;
    const auto third = i + 2 < utf8.size() ? static_cast<unsigned char>(utf8[i + 2]) : 0;
    char buf[8];
    if (u == 0xC2 && next >= 0x80 && next <= 0x9F) {
      std::snprintf(buf, sizeof buf, "\\u%04X", next);
      out += buf;
      ++i;
    } else if (u == 0xE2 && next == 0x80 && (third == 0xA8 || third == 0xA9)) {
      // U+2028 and U+2029 would break the line in a label or a cell.
      out += third == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
    } else if (IsControl(u) && !(keepNewlines && u == '\n')) {
      std::snprintf(buf, sizeof buf, "\\x%02X", u);
      out += buf;
    } else {
      out.push_back(static_cast<char>(u));
    }
  }
  return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
}

QString DumpCharsText(std::string_view chars) {
  QString text = QString::fromUtf8(chars.data(), static_cast<qsizetype>(chars.size()));
  text.replace(QChar(0x7F), QChar(kDumpDelGlyph));
  return text;
}
