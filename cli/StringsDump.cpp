/*
 * Parses the --min and --encoding options, finds the strings in the parser's file bytes, places
 * each in a section and RVA, and writes the table as TAB-separated lines or JSON rows; both
 * writers stop early when the output refuses a row and pass table.cut on to EndTable.
 */
#include "StringsDump.h"

#include <cstdio>

#include "JsonWriter.h"
#include "Output.h"
#include "TerminalText.h"
#include "format/PeParser.h"

namespace {

constexpr uint32_t kMostStringsMin = 65536;

std::string Hex8(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%08llX", static_cast<unsigned long long>(v));
  return buf;
}

}  // namespace

// At most five digits keeps n at most 99,999, so the sum cannot overflow; "00012" gives 12, while
// "0" and "65537" give nothing.
std::optional<uint32_t> ParseStringsMin(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  uint32_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + uint32_t(c - '0');
  }
  if (n == 0 || n > kMostStringsMin) return std::nullopt;
  return n;
}

// "both" sets both flags, "ascii" clears utf16le and "utf16le" clears ascii.
bool ParseStringsEncoding(std::string_view text, StringsOptions& options) {
  if (text != "ascii" && text != "utf16le" && text != "both") return false;
  options.ascii = text != "utf16le";
  options.utf16le = text != "ascii";
  return true;
}

StringsTable FileStrings(const CPeParser& parser, const StringsOptions& options) {
  const ImageBytes& bytes = parser.Bytes();
  StringsTable table = WalkStrings(std::span(bytes.data(), size_t(bytes.size())), options);
  PlaceStrings(parser, table);
  return table;
}

void PrintStrings(Out& out, const StringsTable& table) {
  out.BeginTable();
  for (const FoundString& s : table.rows) {
    const std::string line = TabLine({Hex8(s.offset), s.mapped ? Hex8(s.rva) : std::string(), s.section,
                                      StringEncodingName(s.encoding), s.text});
    // A refused row ends the listing; the rows after it are not written.
    if (!out.Row(line)) break;
  }
  out.EndTable(table.cut);
}

void WriteStringsJson(JsonWriter& w, const StringsTable& table) {
  w.BeginTable("strings");
  for (const FoundString& s : table.rows) {
    if (!w.Row()) break;
    w.BeginObject().Field("offset", s.offset);
    w.Key("rva");
    // An unmapped string gets a JSON null, not a zero RVA.
    if (s.mapped)
      w.Number(uint64_t{s.rva});
    else
      w.Null();
    w.Field("section", s.section).Field("encoding", StringEncodingName(s.encoding)).Field("text", s.text);
    w.EndObject();
  }
  w.EndTable(table.cut);
}
