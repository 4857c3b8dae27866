// The base relocation table: blocks of one page each (page RVA, block size,
// then 16-bit entries: a type in the top 4 bits, an offset in the page in the
// low 12). The walk reads the table where the relocation directory points,
// within its size and the file: a block size below 8 (0 included) ends it, and
// a block that runs past the directory's size or the end of the file keeps
// the entries before that point and ends it. Entries are not stored: a block
// records where its entries lie, and ForEachRelocEntry decodes them in place,
// so a table of millions of entries costs one small record per block.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "format/PeParser.h"
#include "format/ResourceStructs.h"
#include "format/SectionIndex.h"

struct RelocBlock {
  uint32_t pageRva = 0;      // VirtualAddress
  uint32_t sizeOfBlock = 0;  // as stored
  uint32_t entryCount = 0;   // the 16-bit slots of the block that were read (all of them unless cut)
  uint32_t backedCount = 0;  // of those, the slots backed by the file; the others are zeros (a virtual tail)
  uint64_t fileOffset = 0;   // of the block header
  uint64_t entriesOffset = 0;  // of its first entry
  std::string section;       // the raw name of the section holding the page; empty when none does
};

struct RelocTable {
  enum End : uint8_t {
    kNone,           // no relocation directory (or its size is 0), or it is not placed in the file
    kComplete,       // the blocks fill the directory's size
    kBadBlockSize,   // a block size below 8 ended the walk
    kPastDirectory,  // the last block runs past the directory's size: cut there
    kPastFile,       // the table runs past the end of the file: cut there
  };
  End end = kNone;
  uint32_t directoryRva = 0;
  uint32_t directorySize = 0;
  uint64_t fileOffset = 0;  // of the first block
  std::vector<RelocBlock> blocks;
  uint64_t entryCount = 0;  // of all blocks
};

// Why the walk ended: "complete", "bad block size", "past directory", "past file".
const char* RelocEndText(RelocTable::End end);

RelocTable WalkRelocations(const CPeParser& parser);

// The IMAGE_REL_BASED_ type names: ABSOLUTE, HIGH, LOW, HIGHLOW, HIGHADJ,
// DIR64, and for 5, 7, 8 and 9 the name the machine gives them (ARM_MOV32,
// THUMB_MOV32, MIPS_JMPADDR, MIPS_JMPADDR16, RISCV_HIGH20, RISCV_LOW12I,
// RISCV_LOW12S, LOONGARCH32_MARK_LA, LOONGARCH64_MARK_LA, IA64_IMM64),
// MACHINE_SPECIFIC_n on other machines; RESERVED for 6, TYPE_B to TYPE_F after.
const char* RelocTypeName(uint16_t machine, unsigned type);

// One decoded entry.
struct RelocEntry {
  uint32_t slot = 0;  // index of its 16-bit slot in the block
  uint16_t raw = 0;
  uint16_t offset = 0;    // in the page: the low 12 bits
  uint8_t type = 0;       // the top 4 bits
  uint8_t valueBits = 0;  // the width of the field it patches: 0 (ABSOLUTE), 16, 32 or 64
  // hasValue: the field it patches lies wholly in the file, and value is that
  // field as it stands there. For HIGHADJ the value is the 32-bit word made of
  // the 16-bit field (high half) and its parameter (low half).
  bool hasValue = false;
  bool hasParameter = false;  // HIGHADJ: the slot after it was read
  uint16_t parameter = 0;
  uint64_t rva = 0;  // the page RVA plus the offset
  uint64_t value = 0;
};

// Decodes the entries of one block of a table the parser walked, in order,
// calling fn(const RelocEntry&) for each (a function that returns bool ends
// the walk by returning false). A HIGHADJ entry takes the slot after
// it as its parameter (that slot gives no entry of its own).
template <class Fn>
void ForEachRelocEntry(const CPeParser& parser, const RelocBlock& block, Fn&& fn);

// Block rows: Hex32 of the page RVA, the block size and the entry count, then
// the section's name. RelocBlockRow is one of them, without its final '|'.
std::string RelocBlockText(const RelocTable& table);
std::string RelocBlockRow(const RelocBlock& block);
// Entry rows of one block: the offset (four digits), the type name, Hex32 of
// the RVA it patches, then the value (four, eight or Hex64 digits by the
// field's width); the value is empty when it is not in the file, and so is the
// RVA past 32 bits.
std::string RelocEntryText(const CPeParser& parser, const RelocBlock& block);
// One of those rows (without its final '|'), on `machine` (reloc_detail::Machine).
std::string RelocEntryRow(const RelocEntry& entry, uint16_t machine);
// RelocEntryText of every block, in order, in one pass.
std::vector<std::string> RelocEntryTexts(const CPeParser& parser, const RelocTable& table);

// ---- implementation of the template ----------------------------------------

namespace reloc_detail {
// The width of the field an entry of that type patches on that machine.
uint8_t ValueBits(uint16_t machine, unsigned type);
// The field at rva as memory holds it (zeros past its section's raw data),
// when it is placed and the bytes it needs are in the file.
bool ReadValue(const ImageBytes& image, const SectionIndex& sections, uint64_t rva, uint8_t bits, uint64_t& value);
uint16_t Machine(const CPeParser& parser);
}  // namespace reloc_detail

template <class Fn>
void ForEachRelocEntry(const CPeParser& parser, const RelocBlock& block, Fn&& fn) {
  const ImageBytes& image = parser.Bytes();
  const std::shared_ptr<const SectionIndex> sections = parser.GetSectionIndex();
  const uint16_t machine = reloc_detail::Machine(parser);
  const uint64_t first = block.entriesOffset;
  const auto slot = [&](uint32_t k) -> std::optional<uint16_t> {
    if (k >= block.backedCount) return uint16_t{0};
    return image.Value<uint16_t>(first + uint64_t(k) * 2);
  };
  RelocEntry e;
  for (uint32_t k = 0; k < block.entryCount; ++k) {
    const auto raw = slot(k);
    if (!raw) return;
    e.slot = k;
    e.raw = *raw;
    e.offset = *raw & 0x0FFF;
    e.type = static_cast<uint8_t>(*raw >> 12);
    e.rva = uint64_t(block.pageRva) + e.offset;
    e.valueBits = reloc_detail::ValueBits(machine, e.type);
    e.hasValue = reloc_detail::ReadValue(image, *sections, e.rva, e.valueBits, e.value);
    e.hasParameter = false;
    e.parameter = 0;
    if (e.type == 4) {  // HIGHADJ
      const auto parameter =
          k + 1 < block.entryCount ? slot(k + 1) : std::nullopt;
      e.hasParameter = parameter.has_value();
      e.parameter = parameter.value_or(0);
      e.valueBits = 32;
      e.hasValue = e.hasValue && e.hasParameter;
      e.value = e.hasValue ? (e.value << 16) | e.parameter : 0;
      ++k;
    }
    if constexpr (std::is_same_v<std::invoke_result_t<Fn&, const RelocEntry&>, bool>) {
      if (!fn(static_cast<const RelocEntry&>(e))) return;
    } else {
      fn(static_cast<const RelocEntry&>(e));
    }
  }
}
