// Table text of the relocation table: its blocks, and the entries of a block.
#include "walk/RelocWalk.h"
#include "text/TableText.h"

#include <algorithm>
#include <string_view>

namespace {

// Hex32 of v appended; the block list formats one row per block.
void AppendHex32(std::string& text, uint64_t v) {
  char buf[8];
  text.append(buf, static_cast<size_t>(CPeParser::PutHex(buf, v, 8) - buf));
}

// A table of a million entries formats a few million numbers, so each row
// (offset, type, RVA, value: at most 4 + 1 + 19 + 1 + 8 + 1 + 16 + 1 bytes)
// is put together in a buffer and appended once.
void AppendEntryRow(std::string& text, const RelocEntry& e, uint16_t machine, bool bar) {
  char row[64];
  char* p = CPeParser::PutHex(row, e.offset, 4);
  *p++ = ',';
  const std::string_view type = RelocTypeName(machine, e.type);
  p = std::copy(type.begin(), type.end(), p);
  *p++ = ',';
  if (e.rva <= 0xFFFFFFFFu) p = CPeParser::PutHex(p, e.rva, 8);
  *p++ = ',';
  if (e.hasValue) {
    if (e.valueBits == 16)
      p = CPeParser::PutHex(p, e.value, 4);
    else if (e.valueBits == 32)
      p = CPeParser::PutHex(p, e.value, 8);
    else
      p = CPeParser::PutHex64(p, e.value);
  }
  if (bar) *p++ = '|';
  text.append(row, static_cast<size_t>(p - row));
}

void AppendEntryRows(std::string& text, const CPeParser& parser, const RelocBlock& block) {
  const uint16_t machine = reloc_detail::Machine(parser);
  ForEachRelocEntry(parser, block, [&](const RelocEntry& e) { AppendEntryRow(text, e, machine, true); });
}

void AppendBlockRow(std::string& text, const RelocBlock& b) {
  AppendHex32(text, b.pageRva);
  text += ',';
  AppendHex32(text, b.sizeOfBlock);
  text += ',';
  AppendHex32(text, b.entryCount);
  text += ',';
  text += ImageText(b.section);
}

}  // namespace

std::string RelocBlockRow(const RelocBlock& block) {
  std::string text;
  AppendBlockRow(text, block);
  return text;
}

std::string RelocBlockText(const RelocTable& table) {
  std::string text;
  text.reserve(table.blocks.size() * 36);
  for (const RelocBlock& b : table.blocks) {
    AppendBlockRow(text, b);
    text += '|';
  }
  return text;
}

std::string RelocEntryRow(const RelocEntry& entry, uint16_t machine) {
  std::string text;
  AppendEntryRow(text, entry, machine, false);
  return text;
}

std::string RelocEntryText(const CPeParser& parser, const RelocBlock& block) {
  std::string text;
  text.reserve(size_t(block.entryCount) * 32);
  AppendEntryRows(text, parser, block);
  return text;
}

std::vector<std::string> RelocEntryTexts(const CPeParser& parser, const RelocTable& table) {
  std::vector<std::string> texts;
  texts.reserve(table.blocks.size());
  for (const RelocBlock& b : table.blocks) texts.push_back(RelocEntryText(parser, b));
  return texts;
}
