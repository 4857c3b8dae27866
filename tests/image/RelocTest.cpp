// The base relocation walk and its block and entry lists.
#include <gtest/gtest.h>

#include "PeBuilder.h"
#include "format/PeParser.h"
#include "walk/RelocWalk.h"
#include "text/TableText.h"

namespace {

// Packs one relocation entry: the type in the top four bits and the page offset in the low twelve,
// so E(3, 0x010) is 0x3010; an offset of 0x1000 or more would run into the type bits.
constexpr uint16_t E(unsigned type, unsigned offset) { return static_cast<uint16_t>(type << 12 | offset); }

// The parser is attached in the body to the bytes this object owns, so anything that reallocates
// bytes must attach it again.
struct Image {
  explicit Image(const PeSpec& spec) : bytes(BuildPe(spec)), kind(spec.kind) {
    parser.Attach(kind, bytes.data(), bytes.size());
  }
  std::vector<uint8_t> bytes;
  int kind;
  CPeParser parser;
};

// Values in .text (RVA 0x1000, raw data at 0x400) that the entries patch.
PeSpec TableSpec(int kind, std::vector<RelocBlockSpec> blocks) {
  // Keeps ResourceRelocSpec's layout, with resourceSection set to -1 and the given blocks as the
  // relocation table.
  PeSpec spec = ResourceRelocSpec(kind);
  spec.resourceSection = -1;
  spec.relocations = std::move(blocks);
  // Known values at .text offsets 0x10, 0x20, 0x30 and 0x32 let the entry texts show what each
  // type reads there.
  spec.patch = [](std::vector<uint8_t>& b) {
    Put32(b, 0x400 + 0x10, 0x00401234);
    Put64(b, 0x400 + 0x20, 0x0000000140005678ull);
    Put16(b, 0x400 + 0x30, 0xABCD);
    Put16(b, 0x400 + 0x32, 0x1357);
    Put32(b, 0x400 + 0x1FC, 0x00402000);  // the last word of .text's raw data
  };
  return spec;
}

}  // namespace

// The first block holds six slots, one of them HIGHADJ's parameter 0x8000; the page 0x1000 appears
// twice, and each block is read on its own.
TEST(RelocWalk, BlocksAndEntriesOfAPe32Table) {
  Image img(TableSpec(PE_32, {
                                 {0x1000, {E(3, 0x010), E(1, 0x032), E(2, 0x030), E(4, 0x030), 0x8000, E(0, 0)}},
                                 {0x3000, {E(3, 0x000), E(3, 0x1FE)}},
                                 {0x1000, {E(3, 0x1FC), E(3, 0x200)}},
                             }));
  const RelocTable table = WalkRelocations(img.parser);
  EXPECT_EQ(table.end, RelocTable::kComplete);
  EXPECT_EQ(table.directoryRva, 0x5000u);
  // Each block is an 8-byte header plus 2 bytes per slot: 8 + 6 * 2 = 20 (0x14) for the first, 8 +
  // 2 * 2 = 12 (0x0C) for each of the others, and 6 + 2 + 2 = 10 slots in all.
  EXPECT_EQ(table.directorySize, 20u + 12 + 12);
  EXPECT_EQ(table.fileOffset, 0x1A00u);
  ASSERT_EQ(table.blocks.size(), 3u);
  EXPECT_EQ(table.entryCount, 10u);
  EXPECT_EQ(RelocBlockText(table), "00001000,00000014,00000006,.text|00003000,0000000C,00000002,.data|"
                                   "00001000,0000000C,00000002,.text|");

  // HIGHADJ takes the slot after it: 0xABCD (high half) and 0x8000 (low half).
  EXPECT_EQ(RelocEntryText(img.parser, table.blocks[0]),
            "0010,HIGHLOW,00001010,00401234|0032,HIGH,00001032,1357|0030,LOW,00001030,ABCD|"
            "0030,HIGHADJ,00001030,ABCD8000|0000,ABSOLUTE,00001000,|");
  // .data's raw data is all zero; the word at 0x31FE runs past its raw data
  // into the next section's bytes, which are in the file.
  EXPECT_EQ(RelocEntryText(img.parser, table.blocks[1]), "0000,HIGHLOW,00003000,00000000|01FE,HIGHLOW,000031FE,00000000|");
  // Offset 0x1FC reads the last word of .text's 0x200 bytes of raw data; RVA 0x1200 lies past
  // them, yet a value of zero is shown.
  EXPECT_EQ(RelocEntryText(img.parser, table.blocks[2]), "01FC,HIGHLOW,000011FC,00402000|0200,HIGHLOW,00001200,00000000|");

  const std::vector<std::string> all = RelocEntryTexts(img.parser, table);
  ASSERT_EQ(all.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(all[i], RelocEntryText(img.parser, table.blocks[i]));

  // The decoded entries: HIGHADJ keeps its parameter and counts two slots.
  std::vector<RelocEntry> entries;
  // Six slots give five entries, because HIGHADJ takes slot 4 for its parameter; the ABSOLUTE
  // entry after it therefore sits in slot 5 and carries no value.
  ForEachRelocEntry(img.parser, table.blocks[0], [&](const RelocEntry& e) { entries.push_back(e); });
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[3].slot, 3u);
  EXPECT_TRUE(entries[3].hasParameter);
  EXPECT_EQ(entries[3].parameter, 0x8000);
  EXPECT_EQ(entries[3].valueBits, 32);
  EXPECT_EQ(entries[4].slot, 5u);
  EXPECT_FALSE(entries[4].hasValue);
}

// DIR64 reads eight bytes: at 0x10 only the four bytes 0x00401234 were written, so it shows
// 00401234, while 0x20 shows 140005678.
TEST(RelocWalk, Dir64ValuesOfAPe64Table) {
  Image img(TableSpec(PE_64, {{0x1000, {E(10, 0x020), E(10, 0x010), E(0, 0)}}}));
  const RelocTable table = WalkRelocations(img.parser);
  ASSERT_EQ(table.blocks.size(), 1u);
  EXPECT_EQ(RelocEntryText(img.parser, table.blocks[0]),
            "0020,DIR64,00001020,140005678|0010,DIR64,00001010,00401234|0000,ABSOLUTE,00001000,|");
}

// Types 5 to 9 are named by machine, so type 5 is ARM_MOV32, MIPS_JMPADDR or RISCV_HIGH20 and
// otherwise MACHINE_SPECIFIC_5; types 11 to 15 fall back to TYPE_ and a hex digit.
TEST(RelocWalk, TypeNamesFollowTheMachine) {
  const struct {
    uint16_t machine;
    unsigned type;
    const char* name;
  } cases[] = {
      {0x014C, 0, "ABSOLUTE"},         {0x014C, 3, "HIGHLOW"},         {0x8664, 10, "DIR64"},
      {0x014C, 4, "HIGHADJ"},          {0x8664, 5, "MACHINE_SPECIFIC_5"}, {0x8664, 6, "RESERVED"},
      {0x01C4, 5, "ARM_MOV32"},        {0x01C4, 7, "THUMB_MOV32"},     {0x0166, 5, "MIPS_JMPADDR"},
      {0x0166, 9, "MIPS_JMPADDR16"},   {0x5064, 5, "RISCV_HIGH20"},    {0x5064, 7, "RISCV_LOW12I"},
      {0x5064, 8, "RISCV_LOW12S"},     {0x6232, 8, "LOONGARCH32_MARK_LA"}, {0x6264, 8, "LOONGARCH64_MARK_LA"},
      {0x0200, 9, "IA64_IMM64"},       {0xAA64, 8, "MACHINE_SPECIFIC_8"}, {0x014C, 11, "TYPE_B"},
      {0x014C, 15, "TYPE_F"},
  };
  for (const auto& c : cases) EXPECT_STREQ(RelocTypeName(c.machine, c.type), c.name) << c.machine << " " << c.type;
}

// Each case ends the walk in its own way; the blocks before the end stay.
TEST(RelocWalk, HostileTablesEndTheWalkWhereTheyBreak) {
  // A directory, when given, replaces entry 5; counts holds the entries read from each kept block.
  // With a size of 12, only (12 - 8) / 2 = 2 of three entries fit; with 16, the second header
  // needs 8 bytes where 4 remain; a file cut at 0x1A00 + 8 + 3 holds one whole entry.
  const struct {
    const char* what;
    std::vector<RelocBlockSpec> blocks;
    std::optional<IMAGE_DATA_DIRECTORY> directory;
    uint64_t fileSize;
    RelocTable::End end;
    std::vector<uint32_t> counts;  // entries of each block read
  } cases[] = {
      {"block size 0", {{0x1000, {E(3, 0)}}, {0x1000, {E(3, 4)}, 0}, {0x1000, {E(3, 8)}}}, {}, 0,
       RelocTable::kBadBlockSize, {1}},
      {"block size 7", {{0x1000, {E(3, 0)}}, {0x1000, {E(3, 4)}, 7}}, {}, 0, RelocTable::kBadBlockSize, {1}},
      {"block past the directory size", {{0x1000, {E(3, 0), E(3, 4), E(3, 8)}}}, IMAGE_DATA_DIRECTORY{0x5000, 12}, 0,
       RelocTable::kPastDirectory, {2}},
      {"header past the directory size", {{0x1000, {E(3, 0), E(3, 4)}}, {0x1000, {E(3, 8)}}},
       IMAGE_DATA_DIRECTORY{0x5000, 12 + 4}, 0, RelocTable::kPastDirectory, {2}},
      {"block size past the directory", {{0x1000, {E(3, 0)}, 0xFFFFFFF0}}, {}, 0, RelocTable::kPastDirectory, {1}},
      {"table past the file", {{0x1000, {E(3, 0), E(3, 4), E(3, 8)}}}, IMAGE_DATA_DIRECTORY{0x5000, 0xFFFFFFF0},
       0x1A00 + 8 + 3, RelocTable::kPastFile, {1}},
      {"directory size 0", {{0x1000, {E(3, 0)}}}, IMAGE_DATA_DIRECTORY{0x5000, 0}, 0, RelocTable::kNone, {}},
      {"directory in no section", {{0x1000, {E(3, 0)}}}, IMAGE_DATA_DIRECTORY{0x9000, 10}, 0, RelocTable::kNone, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PeSpec spec = TableSpec(PE_32, c.blocks);
    if (c.directory) spec.directories[5] = *c.directory;
    spec.fileSize = c.fileSize;
    Image img(spec);
    const RelocTable table = WalkRelocations(img.parser);
    EXPECT_EQ(table.end, c.end);
    std::vector<uint32_t> counts;
    for (const RelocBlock& b : table.blocks) counts.push_back(b.entryCount);
    EXPECT_EQ(counts, c.counts);
    // The block text must parse into one row per block kept, and every entry text must parse
    // without failing.
    EXPECT_EQ(ParseTable(RelocBlockText(table)).size(), c.counts.size());
    for (const std::string& t : RelocEntryTexts(img.parser, table)) (void)ParseTable(t);
  }
}

// Block sizes are 0x0A, a header and one slot. Page 0x9000 is in no section, so the section cell
// is empty; 0xFFFFF800 + 0x900 passes 32 bits, so the RVA cell is empty as well.
TEST(RelocWalk, ValuesThatAreNotInTheFileAreEmpty) {
  // A page in no section, a page past 32 bits, and a value cut by the end of the file.
  PeSpec spec = TableSpec(PE_32, {{0x9000, {E(3, 0)}}, {0xFFFFF800, {E(3, 0x900)}}, {0x5000, {E(10, 0x100)}}});
  Image img(spec);
  const RelocTable table = WalkRelocations(img.parser);
  ASSERT_EQ(table.blocks.size(), 3u);
  EXPECT_EQ(RelocBlockText(table), "00009000,0000000A,00000001,|FFFFF800,0000000A,00000001,|"
                                   "00005000,0000000A,00000001,.reloc|");
  EXPECT_EQ(RelocEntryText(img.parser, table.blocks[0]), "0000,HIGHLOW,00009000,|");
  EXPECT_EQ(RelocEntryText(img.parser, table.blocks[1]), "0900,HIGHLOW,,|");
  // Cuts the file four bytes into the DIR64 value at 0x5100, leaving 4 of its 8 bytes; the resize
  // can move the buffer, so the parser is attached again.
  img.bytes.resize(0x1A00 + 0x100 + 4);
  img.parser.Attach(PE_32, img.bytes.data(), img.bytes.size());
  EXPECT_EQ(RelocEntryText(img.parser, table.blocks[2]), "0100,DIR64,00005100,|");
}
