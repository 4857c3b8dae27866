// Table text of the relocation table: its blocks, and the entries of a block.
#include "RelocWalk.h"
#include "TableText.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

// `Digits` upper-case hexadecimal digits of v at out; returns the end. A table
// of a million entries formats a few million of these, so each row is put
// together in a buffer and appended once.
template <int Digits>
char* PutHex(char* out, uint64_t v) {
  for (int i = Digits - 1; i >= 0; --i, v >>= 4) out[i] = kDigits[v & 15];
  return out + Digits;
}

template <int Digits>
void AppendHex(std::string& text, uint64_t v) {
  char buf[Digits];
  text.append(buf, static_cast<size_t>(PutHex<Digits>(buf, v) - buf));
}

// offset, type, RVA, value: at most 4 + 1 + 19 + 1 + 8 + 1 + 16 + 1 bytes.
void AppendEntryRows(std::string& text, CPeParser& parser, const RelocBlock& block) {
  const uint16_t machine = reloc_detail::Machine(parser);
  ForEachRelocEntry(parser, block, [&](const RelocEntry& e) {
    char row[64];
    char* p = PutHex<4>(row, e.offset);
    *p++ = ',';
    const std::string_view type = RelocTypeName(machine, e.type);
    p = std::copy(type.begin(), type.end(), p);
    *p++ = ',';
    if (e.rva <= 0xFFFFFFFFu) p = PutHex<8>(p, e.rva);
    *p++ = ',';
    if (e.hasValue) {
      if (e.valueBits == 16)
        p = PutHex<4>(p, e.value);
      else if (e.valueBits == 32 || e.value <= 0xFFFFFFFFu)
        p = PutHex<8>(p, e.value);
      else  // as Hex64: the high half without its leading zeros
        for (int shift = 60; shift >= 0; shift -= 4)
          if (shift < 32 || (e.value >> shift) != 0) *p++ = kDigits[(e.value >> shift) & 15];
    }
    *p++ = '|';
    text.append(row, static_cast<size_t>(p - row));
  });
}

}  // namespace

std::string RelocBlockText(const RelocTable& table) {
  std::string text;
  text.reserve(table.blocks.size() * 36);
  for (const RelocBlock& b : table.blocks) {
    AppendHex<8>(text, b.pageRva);
    text += ',';
    AppendHex<8>(text, b.sizeOfBlock);
    text += ',';
    AppendHex<8>(text, b.entryCount);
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
