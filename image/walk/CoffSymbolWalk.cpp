/*
 * Locates the COFF symbol table and the string table after it, then decodes one symbol record at a
 * time on request. WalkCoffSymbols only records places and sizes, clipped to the file. SymbolAt,
 * StringTableText and the section-name helpers read the parser's bytes at those places, so the
 * table they get should come from the same parser. Long names draw on a NameBudget, and
 * CoffSymbolAt makes a fresh one for each call.
 */
#include "walk/CoffSymbolWalk.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "format/DirectoryStructs.h"
#include "format/PeParser.h"
#include "format/EnumText.h"

namespace {

// Six base-64 digits, most significant first, with A-Z as 0-25, a-z as 26-51, 0-9 as 52-61, '+' as
// 62 and '/' as 63. "AAAABA" gives 64, and any other byte makes the result absent.
std::optional<uint32_t> Base64Offset(const uint8_t* digits) {
  uint64_t v = 0;
  for (int k = 0; k < 6; ++k) {
    const uint8_t c = digits[k];
    unsigned d;
    if (c >= 'A' && c <= 'Z')
      d = c - 'A';
    else if (c >= 'a' && c <= 'z')
      d = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      d = c - '0' + 52;
    else if (c == '+')
      d = 62;
    else if (c == '/')
      d = 63;
    else
      return std::nullopt;
    v = v * 64 + d;
  }
  // Six digits reach 2^36 - 1, so values over 32 bits are refused.
  if (v > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<uint32_t>(v);
}

}  // namespace

CoffSymbolTable WalkCoffSymbols(const CPeParser& parser) {
  CoffSymbolTable table;
  const IMAGE_FILE_HEADER* fh = parser.GetFileHeader();
  if (fh == nullptr || fh->PointerToSymbolTable == 0 || fh->NumberOfSymbols == 0) return table;
  const ImageBytes& image = parser.Bytes();
  // A table starting at or past the file's end counts as none.
  if (fh->PointerToSymbolTable >= image.size()) return table;
  table.fileOffset = fh->PointerToSymbolTable;
  table.numberOfSymbols = fh->NumberOfSymbols;
  table.count = image.Fit<IMAGE_SYMBOL>(table.fileOffset, fh->NumberOfSymbols);
  // Fit gives how many of the declared records lie in the file. A cut table gets no string table.
  table.end = table.count < fh->NumberOfSymbols ? CoffSymbolTable::kPastFile : CoffSymbolTable::kComplete;
  if (table.end != CoffSymbolTable::kComplete) return table;
  // The string table begins right after the declared records: 10 symbols at offset 0x1000 put it
  // at 0x10B4.
  table.stringTableOffset = table.fileOffset + uint64_t(fh->NumberOfSymbols) * sizeof(IMAGE_SYMBOL);
  const auto size = image.Value<uint32_t>(table.stringTableOffset);
  // An unreadable size field leaves stringsEnd at kNoStrings.
  if (!size) return table;
  table.stringTableSize = *size;
  // The declared size counts its own 4 bytes, so a size below 4 is invalid.
  if (*size < 4) {
    table.stringsEnd = CoffSymbolTable::kStringsBadSize;
    return table;
  }
  const uint64_t inFile = image.Clip(table.stringTableOffset, *size).size();
  table.stringTableEnd = table.stringTableOffset + inFile;
  table.stringsEnd = inFile < *size ? CoffSymbolTable::kStringsPastFile : CoffSymbolTable::kStringsComplete;
  return table;
}

std::optional<std::string> StringTableText(const CPeParser& parser, const CoffSymbolTable& table, uint64_t offset,
                                           uint64_t maxLength) {
  if (table.stringsEnd != CoffSymbolTable::kStringsComplete && table.stringsEnd != CoffSymbolTable::kStringsPastFile)
    return std::nullopt;
  // Offsets 0 to 3 fall on the size field and hold no text; offset 4 is the first string.
  if (offset < 4) return std::nullopt;
  const uint64_t at = table.stringTableOffset + offset;
  if (at >= table.stringTableEnd) return std::nullopt;
  // The read stops at the readable end or at maxLength, whichever comes first. Without a NUL, the
  // whole span is the text.
  const std::span<const uint8_t> bytes = parser.Bytes().Clip(at, std::min(table.stringTableEnd - at, maxLength));
  const auto* p = reinterpret_cast<const char*>(bytes.data());
  const void* nul = std::memchr(p, 0, bytes.size());
  return std::string(p, nul ? static_cast<size_t>(static_cast<const char*>(nul) - p) : bytes.size());
}

namespace coff_detail {

std::optional<CoffSymbol> SymbolAt(const CPeParser& parser, const CoffSymbolTable& table, uint64_t index,
                                   NameBudget& names) {
  // The index counts records, auxiliary ones included, and must be below the count that lies in
  // the file.
  if (index >= table.count) return std::nullopt;
  const uint64_t off = table.fileOffset + index * sizeof(IMAGE_SYMBOL);
  const auto r = parser.Bytes().Value<IMAGE_SYMBOL>(off);
  if (!r) return std::nullopt;
  CoffSymbol s;
  s.index = index;
  s.fileOffset = off;
  s.value = r->Value;
  s.sectionNumber = r->SectionNumber;
  s.type = r->Type;
  s.storageClass = r->StorageClass;
  s.numberOfAuxSymbols = r->NumberOfAuxSymbols;
  uint32_t zero, strOff;
  std::memcpy(&zero, r->Name, 4);
  std::memcpy(&strOff, r->Name + 4, 4);
  // A name whose first 4 bytes are zero is a long name, and the next 4 bytes give its string table
  // offset. The text is read up to the budget's limit, and its length is taken from the budget. If
  // it cannot be read, the name stays empty and nameCut is set.
  if (zero == 0) {
    s.stringOffset = strOff;
    const std::optional<std::string> text = StringTableText(parser, table, strOff, names.Limit());
    if (text) {
      names.Take(text->size());
      s.name = *text;
    } else {
      s.nameCut = true;
    }
  } else {
    // A short name fills up to 8 bytes and ends at its first NUL, or uses all 8 when there is
    // none.
    const void* nul = std::memchr(r->Name, 0, 8);
    s.name.assign(reinterpret_cast<const char*>(r->Name),
                  nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - r->Name) : 8);
  }
  return s;
}

}  // namespace coff_detail

std::optional<CoffSymbol> CoffSymbolAt(const CPeParser& parser, const CoffSymbolTable& table, uint64_t index) {
  // Each call gets its own budget, so single lookups never share it with a walk.
  NameBudget names(parser.Bytes());
  return coff_detail::SymbolAt(parser, table, index, names);
}

std::optional<uint32_t> SectionNameStringOffset(const IMAGE_SECTION_HEADER& header) {
  const uint8_t* n = header.Name;
  if (n[0] != '/') return std::nullopt;
  // For "//", the six bytes after it are base-64.
  if (n[1] == '/') return Base64Offset(n + 2);
  uint64_t v = 0;
  int k = 1;
  // Up to 7 decimal digits follow '/', so the value is at most 9999999 and fits 32 bits. At least
  // one digit is needed, and a stop before byte 8 must be at a NUL. "/123" gives 123, while "/12a"
  // and "/" give none.
  for (; k < 8 && n[k] >= '0' && n[k] <= '9'; ++k) v = v * 10 + (n[k] - '0');
  if (k == 1 || (k < 8 && n[k] != 0)) return std::nullopt;
  return static_cast<uint32_t>(v);
}

std::optional<std::string> LongSectionName(const CPeParser& parser, const IMAGE_SECTION_HEADER& header) {
  const auto offset = SectionNameStringOffset(header);
  if (!offset) return std::nullopt;
  // The symbol table is walked anew for each name. When it is cut or has no strings, the text is
  // absent.
  const CoffSymbolTable table = WalkCoffSymbols(parser);
  return StringTableText(parser, table, *offset);
}

const char* StorageClassName(uint8_t c) {
  switch (c) {
    case 0xFF: return "END_OF_FUNCTION";
    case 0: return "NULL";
    case 1: return "AUTOMATIC";
    case 2: return "EXTERNAL";
    case 3: return "STATIC";
    case 4: return "REGISTER";
    case 5: return "EXTERNAL_DEF";
    case 6: return "LABEL";
    case 7: return "UNDEFINED_LABEL";
    case 8: return "MEMBER_OF_STRUCT";
    case 9: return "ARGUMENT";
    case 10: return "STRUCT_TAG";
    case 11: return "MEMBER_OF_UNION";
    case 12: return "UNION_TAG";
    case 13: return "TYPE_DEFINITION";
    case 14: return "UNDEFINED_STATIC";
    case 15: return "ENUM_TAG";
    case 16: return "MEMBER_OF_ENUM";
    case 17: return "REGISTER_PARAM";
    case 18: return "BIT_FIELD";
    case 100: return "BLOCK";
    case 101: return "FUNCTION";
    case 102: return "END_OF_STRUCT";
    case 103: return "FILE";
    case 104: return "SECTION";
    case 105: return "WEAK_EXTERNAL";
    case 107: return "CLR_TOKEN";
    // Unlisted values, such as 106, give null.
    default: return nullptr;
  }
}

const char* CoffSymbolEndText(CoffSymbolTable::End end) {
  static constexpr const char* kTexts[] = {"none", "complete", "past file"};
  static_assert(std::size(kTexts) == CoffSymbolTable::kPastFile + 1);
  return EnumText(end, kTexts);
}

const char* CoffStringsEndText(CoffSymbolTable::StringsEnd end) {
  static constexpr const char* kTexts[] = {"none", "complete", "past file", "bad size"};
  static_assert(std::size(kTexts) == CoffSymbolTable::kStringsBadSize + 1);
  return EnumText(end, kTexts);
}
