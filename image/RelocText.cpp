// Table text of the relocation table: its blocks, and the entries of a block.
#include "RelocWalk.h"
#include "TableText.h"

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

// `digits` upper-case hexadecimal digits of v, appended without a temporary:
// a table of a million entries formats a few million of these.
void AppendHex(std::string& text, uint64_t v, int digits) {
  char buf[16];
  for (int i = digits - 1; i >= 0; --i, v >>= 4) buf[i] = kDigits[v & 15];
  text.append(buf, static_cast<size_t>(digits));
}

void AppendValue(std::string& text, uint64_t v, uint8_t bits) {
  if (bits == 16) AppendHex(text, v, 4);
  else if (bits == 32 || v <= 0xFFFFFFFFu) AppendHex(text, v, 8);
  else text += CPeParser::Hex64(v);
}

void AppendEntryRows(std::string& text, CPeParser& parser, const RelocBlock& block) {
  const uint16_t machine = reloc_detail::Machine(parser);
  ForEachRelocEntry(parser, block, [&](const RelocEntry& e) {
    AppendHex(text, e.offset, 4);
    text += ',';
    text += RelocTypeName(machine, e.type);
    text += ',';
    if (e.rva <= 0xFFFFFFFFu) AppendHex(text, e.rva, 8);
    text += ',';
    if (e.hasValue) AppendValue(text, e.value, e.valueBits);
    text += '|';
  });
}

}  // namespace

std::string RelocBlockText(const RelocTable& table) {
  std::string text;
  text.reserve(table.blocks.size() * 36);
  for (const RelocBlock& b : table.blocks) {
    AppendHex(text, b.pageRva, 8);
    text += ',';
    AppendHex(text, b.sizeOfBlock, 8);
    text += ',';
    AppendHex(text, b.entryCount, 8);
    text += ',';
    text += ImageText(b.section);
    text += '|';
  }
  return text;
}

std::string RelocEntryText(CPeParser& parser, const RelocBlock& block) {
  std::string text;
  text.reserve(size_t(block.entryCount) * 32);
  AppendEntryRows(text, parser, block);
  return text;
}

std::vector<std::string> RelocEntryTexts(CPeParser& parser, const RelocTable& table) {
  std::vector<std::string> texts;
  texts.reserve(table.blocks.size());
  for (const RelocBlock& b : table.blocks) texts.push_back(RelocEntryText(parser, b));
  return texts;
}
