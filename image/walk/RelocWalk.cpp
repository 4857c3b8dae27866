/*
 * Reads the base relocation directory by RVA into one RelocBlock record per block, and names and
 * sizes the entry types by machine. WalkRelocations starts at the directory's RVA and moves by
 * each block's SizeOfBlock. For each block it records how many 16-bit slots can be read and how
 * many of them the file backs, and it sets table.end to why the walk stopped. ForEachRelocEntry
 * then decodes the slots in place through ValueBits and ReadValue. RelocTypeName and ValueBits
 * both go through FamilyOf, so types 5, 7, 8 and 9 are read per machine family.
 */
#include "walk/RelocWalk.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "format/EnumText.h"

namespace {

enum class Family { kOther, kArm, kMips, kRiscV, kLoongArch32, kLoongArch64, kIa64 };

// Any machine not listed is kOther, and on kOther types 5, 7, 8 and 9 get the common names and
// widths.
Family FamilyOf(uint16_t machine) {
  switch (machine) {
    case 0x01C0:  // ARM
    case 0x01C2:  // THUMB
    case 0x01C4:  // ARMNT
      return Family::kArm;
    case 0x0162:  // R3000
    case 0x0166:  // R4000
    case 0x0168:  // R10000
    case 0x0169:  // WCEMIPSV2
    case 0x0266:  // MIPS16
    case 0x0366:  // MIPSFPU
    case 0x0466:  // MIPSFPU16
      return Family::kMips;
    case 0x5032:
    case 0x5064:
    case 0x5128:
      return Family::kRiscV;
    case 0x6232:
      return Family::kLoongArch32;
    case 0x6264:
      return Family::kLoongArch64;
    case 0x0200:
      return Family::kIa64;
    default:
      return Family::kOther;
  }
}

}  // namespace

const char* RelocTypeName(uint16_t machine, unsigned type) {
  static constexpr const char* kCommon[16] = {
      "ABSOLUTE", "HIGH",   "LOW",    "HIGHLOW", "HIGHADJ", "MACHINE_SPECIFIC_5", "RESERVED", "MACHINE_SPECIFIC_7",
      "MACHINE_SPECIFIC_8", "MACHINE_SPECIFIC_9", "DIR64", "TYPE_B", "TYPE_C", "TYPE_D", "TYPE_E", "TYPE_F"};
  const Family f = FamilyOf(machine);
  switch (type) {
    case 5:
      if (f == Family::kArm) return "ARM_MOV32";
      if (f == Family::kMips) return "MIPS_JMPADDR";
      if (f == Family::kRiscV) return "RISCV_HIGH20";
      break;
    case 7:
      if (f == Family::kArm) return "THUMB_MOV32";
      if (f == Family::kRiscV) return "RISCV_LOW12I";
      break;
    case 8:
      if (f == Family::kRiscV) return "RISCV_LOW12S";
      if (f == Family::kLoongArch32) return "LOONGARCH32_MARK_LA";
      if (f == Family::kLoongArch64) return "LOONGARCH64_MARK_LA";
      break;
    case 9:
      if (f == Family::kMips) return "MIPS_JMPADDR16";
      if (f == Family::kIa64) return "IA64_IMM64";
      break;
    default:
      break;
  }
  // Masking to 4 bits keeps any type inside the 16-entry table; type 10 gives "DIR64", and type 6
  // gives "RESERVED" on every machine.
  return kCommon[type & 15];
}

namespace reloc_detail {

// HIGH, LOW and HIGHADJ patch a 16-bit half, HIGHLOW a 32-bit word, DIR64 a
// 64-bit one; the machine-specific types patch one instruction word, or two
// (the MOVW/MOVT pairs of ARM, LoongArch's address sequences, an IA-64 immediate).
uint8_t ValueBits(uint16_t machine, unsigned type) {
  const Family f = FamilyOf(machine);
  switch (type) {
    case 1:
    case 2:
    case 4:
      return 16;
    case 3:
      return 32;
    case 10:
      return 64;
    case 5:
    case 7:
      // On ARM, types 5 and 7 patch a MOVW/MOVT pair, two 32-bit words read as one 64-bit field.
      return f == Family::kArm ? 64 : 32;
    case 8:
      return f == Family::kLoongArch32 || f == Family::kLoongArch64 ? 64 : 32;
    case 9:
      return f == Family::kIa64 ? 64 : 32;
    default:
      // ABSOLUTE (0), 6 and 11 to 15 give 0 bits, and ReadValue then reads nothing.
      return 0;
  }
}

bool ReadValue(const ImageBytes& image, const SectionIndex& sections, uint64_t rva, uint8_t bits, uint64_t& value) {
  value = 0;
  // An RVA past 32 bits cannot be placed, and a 0-bit field has no value.
  if (bits == 0 || rva > 0xFFFFFFFFu) return false;
  const auto place = sections.Place(rva);
  // bits / 8 gives 2, 4 or 8 bytes.
  return place && SectionIndex::Read(image, *place, &value, bits / 8);  // little-endian, as the file
}

uint16_t Machine(const CPeParser& parser) {
  const IMAGE_FILE_HEADER* fh = parser.GetFileHeader();
  // With no file header the machine is 0, which FamilyOf treats as kOther.
  return fh ? fh->Machine : 0;
}

}  // namespace reloc_detail

// The table is read by RVA, as the loader reads it: a block header past the
// raw data of its section reads as zeros (and so ends the table), entries
// there are zero slots.
RelocTable WalkRelocations(const CPeParser& parser) {
  RelocTable table;
  if (!parser.HoldsPeImage()) return table;
  const auto dir = parser.DirectoryEntry(DirectoryIndex::kRelocation);
  if (!dir || dir->VirtualAddress == 0 || dir->Size == 0) return table;
  const auto start = parser.RvaToOffset(dir->VirtualAddress);
  if (!start) return table;
  table.directoryRva = dir->VirtualAddress;
  table.directorySize = dir->Size;
  table.fileOffset = *start;
  const ImageBytes& image = parser.Bytes();
  // The directory's end RVA is computed in 64 bits, so VirtualAddress plus Size cannot wrap.
  const uint64_t limit = uint64_t(dir->VirtualAddress) + dir->Size;
  const auto opt = parser.OptionalHeaderOffset();
  // SizeOfImage sits at the same offset in PE32 and PE32+ headers. An unreadable value gives 0,
  // and then no zero slots past the raw data are allowed.
  const uint64_t imageEnd =
      opt ? image.Value<uint32_t>(*opt + offsetof(IMAGE_OPTIONAL_HEADER32, SizeOfImage)).value_or(0) : 0;
  // A loop that ends because rva reached limit leaves the table kComplete.
  table.end = RelocTable::kComplete;
  for (uint64_t rva = dir->VirtualAddress; rva < limit;) {
    const uint64_t room = limit - rva;  // of the directory
    if (room < sizeof(IMAGE_BASE_RELOCATION)) {
      table.end = RelocTable::kPastDirectory;
      break;
    }
    IMAGE_BASE_RELOCATION header{};
    const auto off = parser.ReadRva(rva, &header, sizeof header);
    if (!off) {
      table.end = RelocTable::kPastFile;
      break;
    }
    if (header.SizeOfBlock < sizeof(IMAGE_BASE_RELOCATION)) {
      table.end = RelocTable::kBadBlockSize;
      break;
    }
    // The block is clipped to the directory. SizeOfBlock 0x20 with room 0x10 gives inDirectory 16
    // and 4 slots.
    const uint64_t inDirectory = std::min<uint64_t>(header.SizeOfBlock, room);
    const uint64_t slots = (inDirectory - sizeof(IMAGE_BASE_RELOCATION)) / 2;
    // Slots past the raw data are zeros; those before it must be in the file.
    const auto entries = parser.Place(rva + sizeof(IMAGE_BASE_RELOCATION));
    // When the entries cannot be placed, first falls back to 8 bytes past the header's file
    // offset.
    const uint64_t first = entries ? entries->offset : *off + sizeof(IMAGE_BASE_RELOCATION);
    // backed counts the slots before the section's raw data ends. rawEnd - first = 6 gives 3,
    // capped at slots.
    const uint64_t backed =
        entries && entries->rawEnd > first ? std::min<uint64_t>(slots, (entries->rawEnd - first) / 2) : 0;
    const uint64_t inFile = image.Fit<uint16_t>(first, backed);
    // If the file holds fewer than the backed slots, only those are readable. Otherwise all slots
    // are, before the clip below.
    uint64_t readable = inFile < backed ? inFile : slots;
    if (readable > backed) {
      // Zero slots past the raw data reach no further than the image.
      const uint64_t zerosAt = rva + sizeof(IMAGE_BASE_RELOCATION) + 2 * backed;
      // Zero slots may not run past SizeOfImage. With zerosAt 0x3000 and imageEnd 0x3004, 2 zero
      // slots are kept.
      readable = std::min(readable, backed + (imageEnd > zerosAt ? (imageEnd - zerosAt) / 2 : 0));
    }
    RelocBlock& b = table.blocks.emplace_back();
    b.pageRva = header.VirtualAddress;
    b.sizeOfBlock = header.SizeOfBlock;
    b.entryCount = static_cast<uint32_t>(readable);
    // Every slot past backedCount decodes as zero.
    b.backedCount = static_cast<uint32_t>(std::min(inFile, readable));
    b.fileOffset = *off;
    b.entriesOffset = first;
    // A page that no section holds leaves the section name empty.
    const int i = parser.SectionHolding(b.pageRva);
    if (const IMAGE_SECTION_HEADER* h = i >= 0 ? parser.GetSectionHeader(i) : nullptr)
      b.section = CPeParser::SectionNameText(*h);
    table.entryCount += readable;
    // The block keeps the slots it read and then ends the table as past the file.
    if (readable < slots) {
      table.end = RelocTable::kPastFile;
      break;
    }
    // A block longer than the directory's room is kept clipped and then ends the walk.
    if (header.SizeOfBlock > room) {
      table.end = RelocTable::kPastDirectory;
      break;
    }
    // SizeOfBlock is at least 8 here, so rva always moves forward.
    rva += header.SizeOfBlock;
  }
  return table;
}

const char* RelocEndText(RelocTable::End end) {
  static constexpr const char* kTexts[] = {"none", "complete", "bad block size", "past directory", "past file"};
  // This fails to compile if End gains a value without a text.
  static_assert(std::size(kTexts) == RelocTable::kPastFile + 1);
  return EnumText(end, kTexts);
}
