/*
 * Builds the two-column key and value table of a parsed version record. AppendRow escapes both
 * cells and ends each row with '|'. The fixed fields come first when the record has them, then
 * each string table with its key row and its pairs, then a single Translation row.
 */
#include "text/VersionInfoText.h"

#include <string>
#include <string_view>

#include "format/PeParser.h"
#include "text/TableText.h"
#include "walk/VersionInfo.h"

namespace {

void AppendRow(std::string& text, std::string_view key, std::string_view value) {
  text += EscapeCell(key);
  text += ',';
  text += EscapeCell(value);
  text += '|';
}

// Hex32 of a fixed field, followed by its name when it has one.
std::string Named(uint32_t value, const std::string& name) {
  // Example: 0x00040004 with the name "VOS_NT_WINDOWS32" gives "00040004 VOS_NT_WINDOWS32"; a
  // value without a name shows only the number.
  return name.empty() ? CPeParser::Hex32(value) : CPeParser::Hex32(value) + ' ' + name;
}

}  // namespace

std::string VersionInfoText(const VersionInfo& info) {
  std::string text;
  // A record without the fixed part skips all ten fixed rows.
  if (const auto& f = info.fixed) {
    AppendRow(text, "dwSignature", CPeParser::Hex32(f->dwSignature));
    AppendRow(text, "dwStrucVersion", CPeParser::Hex32(f->dwStrucVersion));
    AppendRow(text, "dwFileVersion", VersionNumberText(f->dwFileVersionMS, f->dwFileVersionLS));
    AppendRow(text, "dwProductVersion", VersionNumberText(f->dwProductVersionMS, f->dwProductVersionLS));
    AppendRow(text, "dwFileFlagsMask", CPeParser::Hex32(f->dwFileFlagsMask));
    AppendRow(text, "dwFileFlags", Named(f->dwFileFlags, FileFlagsText(f->dwFileFlags)));
    AppendRow(text, "dwFileOS", Named(f->dwFileOS, FileOsText(f->dwFileOS)));
    AppendRow(text, "dwFileType", Named(f->dwFileType, FileTypeText(f->dwFileType)));
    AppendRow(text, "dwFileSubtype", Named(f->dwFileSubtype, FileSubtypeText(f->dwFileType, f->dwFileSubtype)));
    AppendRow(text, "dwFileDate", CPeParser::Hex64(f->dwFileDateLS, f->dwFileDateMS));
  }
  for (const VersionStringTable& t : info.tables) {
    AppendRow(text, "StringFileInfo", t.key);
    for (const VersionString& s : t.strings) AppendRow(text, s.key, s.value);
  }
  // All translations share one cell, separated by single blanks; a record without translations
  // gets no Translation row.
  if (!info.translations.empty()) {
    std::string value;
    for (uint32_t t : info.translations) {
      if (!value.empty()) value += ' ';
      value += TranslationText(t);
    }
    AppendRow(text, "Translation", value);
  }
  return text;
}
