// The COFF symbol table as data, decoded on demand: the walk keeps the table's
// place (PointerToSymbolTable, a file offset) and how many of its 18-byte
// records lie in the file, and the string table's place right after it; a
// symbol is decoded when asked for. Names longer than 8 bytes come from the
// string table, cut at its end. Also the long section names "/N" (and
// "//BASE64") resolved through the string table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "format/PeParser.h"
#include "format/PeStructs.h"
#include "walk/NameReader.h"

struct CoffSymbolTable {
  enum End : uint8_t {
    kNone,      // PointerToSymbolTable or NumberOfSymbols is 0, or the table starts past the file
    kComplete,  // every record lies in the file
    kPastFile,  // the records run out of the file: cut there
  };
  enum StringsEnd : uint8_t {
    kNoStrings,       // no string table in the file after the symbols
    kStringsComplete, // the declared size lies in the file
    kStringsPastFile, // the string table runs past the file: cut at its end
    kStringsBadSize,  // the declared size is below 4: no strings
  };
  End end = kNone;
  StringsEnd stringsEnd = kNoStrings;
  uint64_t fileOffset = 0;
  uint32_t numberOfSymbols = 0;  // as declared
  uint64_t count = 0;            // records in the file
  uint64_t stringTableOffset = 0;
  uint32_t stringTableSize = 0;  // as declared, its 4 size bytes included
  uint64_t stringTableEnd = 0;   // file offset where its readable bytes end
};

CoffSymbolTable WalkCoffSymbols(const CPeParser& parser);

struct CoffSymbol {
  uint64_t index = 0;  // the record's index (auxiliary records count)
  uint64_t fileOffset = 0;
  std::string name;  // raw bytes
  // The name comes from the string table at this offset (absent: short name).
  std::optional<uint32_t> stringOffset;
  bool nameCut = false;  // a long name that is not (wholly) in the string table
  uint32_t value = 0;
  int16_t sectionNumber = 0;
  uint16_t type = 0;
  uint8_t storageClass = 0;
  uint8_t numberOfAuxSymbols = 0;
};

// Record i (< table.count) read as a symbol.
std::optional<CoffSymbol> CoffSymbolAt(const CPeParser& parser, const CoffSymbolTable& table, uint64_t index);

// The symbols in order, skipping their auxiliary records, calling
// fn(const CoffSymbol&) for each (a function that returns bool ends the walk
// by returning false). The long names of one pass share a budget
// the size of the file (NameBudget: a name past it is cut at 64 bytes).
template <class Fn>
void ForEachCoffSymbol(const CPeParser& parser, const CoffSymbolTable& table, Fn&& fn);

// The text at an offset of the string table, up to its NUL or the table's end;
// absent when the offset is not inside the table (or below its 4 size bytes).
std::optional<std::string> StringTableText(const CPeParser& parser, const CoffSymbolTable& table, uint64_t offset,
                                           uint64_t maxLength = UINT64_MAX);

// A section's long name: for a stored name "/N" (N decimal) or "//" and six
// base-64 digits, the string table text at that offset; absent for other names
// and when the text is not in the file.
std::optional<std::string> LongSectionName(const CPeParser& parser, const IMAGE_SECTION_HEADER& header);
// The offset a stored section name refers to, when it has that form.
std::optional<uint32_t> SectionNameStringOffset(const IMAGE_SECTION_HEADER& header);

// IMAGE_SYM_CLASS_ names without the prefix (EXTERNAL, STATIC, FILE, ...); null when unknown.
const char* StorageClassName(uint8_t storageClass);

const char* CoffSymbolEndText(CoffSymbolTable::End end);
const char* CoffStringsEndText(CoffSymbolTable::StringsEnd end);

// ---- implementation of the template ----------------------------------------

namespace coff_detail {
std::optional<CoffSymbol> SymbolAt(const CPeParser& parser, const CoffSymbolTable& table, uint64_t index,
                                   NameBudget& names);
}

template <class Fn>
void ForEachCoffSymbol(const CPeParser& parser, const CoffSymbolTable& table, Fn&& fn) {
  NameBudget names(parser.Bytes());
  for (uint64_t i = 0; i < table.count;) {
    const std::optional<CoffSymbol> s = coff_detail::SymbolAt(parser, table, i, names);
    if (!s) return;
    if constexpr (std::is_same_v<std::invoke_result_t<Fn&, const CoffSymbol&>, bool>) {
      if (!fn(static_cast<const CoffSymbol&>(*s))) return;
    } else {
      fn(static_cast<const CoffSymbol&>(*s));
    }
    i += 1 + uint64_t(s->numberOfAuxSymbols);
  }
}
