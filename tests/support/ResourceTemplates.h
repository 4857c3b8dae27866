// The bytes of resource templates for tests: a little writer (16- and 32-bit
// values, UTF-16 strings, name-or-ordinal fields, 32-bit alignment from the
// start) and one sample of each template the resource page decodes, built as
// a resource compiler lays them out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TemplateBytes {
 public:
  TemplateBytes& U8(uint8_t v);
  TemplateBytes& U16(uint16_t v);
  TemplateBytes& U32(uint32_t v);
  // The string's units and a NUL unit.
  TemplateBytes& Sz(const std::u16string& s);
  // 0xFFFF and the ordinal.
  TemplateBytes& Ordinal(uint16_t v);
  // The string's units without a NUL (string tables).
  TemplateBytes& Units(const std::u16string& s);
  TemplateBytes& Align4();
  TemplateBytes& Raw(const std::string& bytes);
  size_t Size() const { return m_bytes.size(); }
  const std::vector<uint8_t>& Bytes() const { return m_bytes; }

 private:
  std::vector<uint8_t> m_bytes;
};

// A string table block: each string its length and units; missing ones are empty.
std::vector<uint8_t> StringBlockBytes(const std::vector<std::u16string>& strings);
// "&File" popup (Open 100, a separator, Exit 101 grayed), then "&Help" 102.
std::vector<uint8_t> SampleMenu();
// MENUEX: "&Edit" popup 200 (Copy 201, a separator, "&More" popup 202 with
// "&Deep" 203 checked).
std::vector<uint8_t> SampleMenuEx();
// DIALOG 10, 20, 200, 100 "Plain" with font 8 "MS Shell Dlg": a Button "OK"
// 1, an Edit 1001, a Static "Label" 1002 and a "SysListView32" 1006.
std::vector<uint8_t> SampleDialog();
// DIALOGEX 0, 0, 180, 60 "Extended" with font 9 "Segoe UI" 700 italic: a
// Button "Cancel" 2 and a Static showing icon 3 (1010) with creation data.
std::vector<uint8_t> SampleDialogEx();
// Ctrl+O 100, Ctrl+Shift+Alt+F5 300, "a" 302, PgDn 303 (last).
std::vector<uint8_t> SampleAccelerators();
// Block 1-2 Unicode ("Hello, %1.\r\n", "Bye.\r\n"), block 0x40000010 ANSI ("Ansi text\r\n").
std::vector<uint8_t> SampleMessageTable();
