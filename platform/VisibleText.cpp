/*
 * Converts UTF-8 text into QStrings for display, with control characters spelled out, or with DEL
 * drawn as a glyph in dumps.
 */
#include "VisibleText.h"

#include <algorithm>
#include <string>

#include "format/OneLineText.h"

QString VisibleText(std::string_view utf8, bool keepNewlines) {
  // When no byte may need spelling out, the text converts directly and skips OneLine.
  const auto clean = std::none_of(utf8.begin(), utf8.end(),
                                  [](char c) { return MayNeedOneLineSpelling(static_cast<unsigned char>(c)); });
  if (clean) return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  const std::string out = OneLine(utf8, {.keepNewlines = keepNewlines});
  return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
}

QString DumpCharsText(std::string_view chars) {
  QString text = QString::fromUtf8(chars.data(), static_cast<qsizetype>(chars.size()));
  // Only DEL is replaced; other characters stay as given.
  text.replace(QChar(0x7F), QChar(kDumpDelGlyph));
  return text;
}
