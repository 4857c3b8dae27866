// Names for the places code refers to, from what the file already tells: the
// import address table's slots ("KERNEL32.dll!ExitProcess", "DLL!#16"),
// delay imports, exports, COFF function symbols, the entry point, TLS
// callbacks, the exception table's function starts and the CFG function
// table. Built once per file into one sorted vector; every source is a
// bounded walk and the table holds at most a fixed number of names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CPeParser;

struct CodeName {
  enum Source : uint8_t {  // in order of preference when one place has several
    kImport,
    kDelayImport,
    kExport,
    kSymbol,
    kEntry,
    kTls,
    kException,
    kGuardFunction,
  };
  uint32_t rva = 0;
  Source source = kImport;
  // A function starts here (a label); false for an import slot.
  bool function = false;
  std::string text;  // raw bytes of the file's names (code page 936 as elsewhere)
};

class CodeNames {
 public:
  static constexpr size_t kMaxNames = 1u << 20;
  static constexpr size_t kMaxNameLength = 256;

  CodeNames() = default;
  explicit CodeNames(const CPeParser& parser);

  // The name of a place, the preferred one when several sources name it.
  const CodeName* At(uint32_t rva) const;
  // Where a known function starts: the label's text, else null.
  const std::string* LabelAt(uint32_t rva) const;
  // Every named place, in RVA order, one per RVA.
  const std::vector<CodeName>& All() const { return m_names; }
  // The known function starts (entry, exports, TLS callbacks, function
  // symbols, exception table and CFG starts), in RVA order.
  std::vector<uint32_t> FunctionStarts() const;

 private:
  std::vector<CodeName> m_names;
};

// The short text a data address points at, quoted: printable ASCII or
// UTF-16LE (L"...") of at least 4 characters, ended by its NUL; nothing
// otherwise. Read as the loader sees it, never past the file.
std::optional<std::string> TextAt(const CPeParser& parser, uint32_t rva);
