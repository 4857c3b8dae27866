/*
 * Escapes and parses table text, and decodes code page 936 bytes from the image. Writers pass
 * image strings through ImageText, which decodes them with DecodeCp936 and escapes them with
 * EscapeCell. Readers undo this with ForEachRow, SplitPieces and ParseTable. DecodeCp936 keeps one
 * iconv converter per thread and resets its state before each text.
 */
#include "text/TableText.h"

#include <iconv.h>

#include <cerrno>

std::string EscapeCell(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    if (c == '\\' || c == ',' || c == '|') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

namespace {

bool IsAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

std::string DecodeCp936(std::string_view raw) {
  // Pure ASCII is copied as it is, without using iconv.
  if (IsAscii(raw)) return std::string(raw);

  // One converter per thread, closed when its thread ends: the digest worker
  // never decodes, but nothing here should depend on that.
  struct Converter {
    iconv_t cd = iconv_open("UTF-8", "GBK");
    ~Converter() {
      if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
  };
  thread_local Converter converter;
  const iconv_t cd = converter.cd;
  // If iconv_open failed, each byte at or above 0x80 becomes U+FFFD; for example, "A" followed by
  // two such bytes gives "A" and two replacement characters.
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    std::string out;
    for (unsigned char c : raw) {
      if (c < 0x80) out.push_back(static_cast<char>(c));
      else out.append(kReplacement);
    }
    return out;
  }
  // Clears any shift state left over from the previous text converted on this thread.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);

  std::string out;
  out.reserve(raw.size() * 2);
  char* in = const_cast<char*>(raw.data());
  size_t inLeft = raw.size();
  char buf[256];
  while (inLeft > 0) {
    char* o = buf;
    size_t oLeft = sizeof buf;
    const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(buf, static_cast<size_t>(o - buf));
    // A result other than -1 means the whole input was converted. On E2BIG the full buffer has
    // already been appended, so the loop goes on with an empty buffer.
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL: one byte that does not decode.
    out.append(kReplacement);
    // Skips only the offending byte, then resets the state so decoding starts again on the next
    // byte.
    ++in;
    --inLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return out;
}

std::string ImageText(std::string_view raw) { return EscapeCell(DecodeCp936(raw)); }

std::vector<std::string> SplitPieces(std::string_view text, char sep) {
  std::vector<std::string> pieces(1);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      // A lone backslash at the very end is dropped.
      if (i + 1 < text.size()) pieces.back().push_back(text[++i]);
      continue;
    }
    if (c == sep) {
      pieces.emplace_back();
      continue;
    }
    pieces.back().push_back(c);
  }
  return pieces;
}

std::vector<std::vector<std::string>> ParseTable(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  ForEachRow(text, [&](std::string_view row) { rows.push_back(SplitCells(row)); });
  return rows;
}
