// The relocation page: one row per block, and the entries of the block
// selected by mouse or keyboard; a large table shows one block at a time;
// hostile tables are cut where the walk ends them; files without a table
// leave the page empty; the corpus's files show every block and every
// resource.
#include <QKeyEvent>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "PageTestSupport.h"

namespace {

// .text words at 0x1010 and 0x1020 and a .data word at 0x3008 patched by
// HIGHLOW entries; an ABSOLUTE entry pads the first block.
PeSpec RelocSpec(std::vector<RelocBlockSpec> blocks = {{0x1000, {0x3010, 0x3020, 0x0000}}, {0x3000, {0x3008}}}) {
  PeSpec spec = ResourceRelocSpec(PE_32);
  spec.resourceSection = -1;
  spec.relocations = std::move(blocks);
  spec.patch = [](std::vector<uint8_t>& b) {
    Put32(b, 0x400 + 0x10, 0x00401234);
    Put32(b, 0x400 + 0x20, 0x00402000);
    Put32(b, 0x800 + 0x08, 0x00403000);
  };
  return spec;
}

class RelocPageTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    ShowTab(6);
  }
  CRelocPage& page() { return dlg.m_relocPage; }
  Rows Entries() { return ListRows(page().m_entryList); }
  // A left click on row of the block list (-1: below the last row).
  void ClickBlock(int row) {
    ListView* v = page().m_blockList.View();
    const QPoint at = row >= 0 ? v->visualRect(v->model()->index(row, 0)).center() : QPoint(5, v->viewport()->height() - 3);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, at);
  }
};

TEST_F(RelocPageTest, BlocksAndTheEntriesOfTheBlockSelectedByMouseOrKeyboard) {
  EXPECT_EQ(ColumnTitles(page().m_blockList), (std::vector<std::string>{"PageRVA", "SizeOfBlock", "Entries", "Section"}));
  EXPECT_EQ(ColumnTitles(page().m_entryList), (std::vector<std::string>{"Offset", "Type", "RVA", "Value"}));
  Load(dir.Write("a.exe", BuildPe(RelocSpec())));
  EXPECT_EQ(ListRows(page().m_blockList), (Rows{{"00001000", "0000000E", "00000003", ".text"},
                                                {"00003000", "0000000A", "00000001", ".data"}}));
  EXPECT_TRUE(Entries().empty());

  ClickBlock(1);
  EXPECT_EQ(Entries(), (Rows{{"0008", "HIGHLOW", "00003008", "00403000"}}));
  ClickBlock(0);
  const Rows first = {{"0010", "HIGHLOW", "00001010", "00401234"},
                      {"0020", "HIGHLOW", "00001020", "00402000"},
                      {"0000", "ABSOLUTE", "00001000", ""}};
  EXPECT_EQ(Entries(), first);
  ClickBlock(0);  // the same row again: its entries once
  EXPECT_EQ(Entries(), first);
  QTest::keyClick(page().m_blockList.View(), Qt::Key_Down);
  EXPECT_EQ(Entries().size(), 1u);
  QTest::keyClick(page().m_blockList.View(), Qt::Key_Up);
  EXPECT_EQ(Entries(), first);
  ClickBlock(-1);  // the empty part of the list: nothing selected, nothing shown
  EXPECT_TRUE(Entries().empty());

  // Sorted by section, the rows keep their own entries.
  page().m_blockList.View()->ClickColumnTitle(3);
  ClickBlock(0);  // .data
  EXPECT_EQ(Entries().size(), 1u);
}

TEST_F(RelocPageTest, LargeTableListsItsBlocksAndShowsOneBlockAtATime) {
  Load(dir.Write("many.exe", BuildPe(ManyRelocationsSpec(3000))));
  ASSERT_EQ(page().m_blockList.GetItemCount(), 3);
  EXPECT_EQ(page().m_blockList.GetItemText(2, 2), "000003B8");  // 952 entries
  EXPECT_EQ(page().m_entryList.GetItemCount(), 0);
  ASSERT_TRUE(page().m_blockList.SetItemState(2, TRUE));
  const Rows entries = Entries();
  ASSERT_EQ(entries.size(), 952u);
  EXPECT_EQ(entries.back(), (std::vector<std::string>{"0EDC", "HIGHLOW", "00003EDC", "00403EDC"}));
}

// A block size of 0 ends the table; a block claiming more than the directory
// holds keeps the entries up to its end; past the file, up to the file's end.
TEST_F(RelocPageTest, HostileTablesAreCutWhereTheWalkEnds) {
  Load(dir.Write("zero.exe", BuildPe(RelocSpec({{0x1000, {0x3010}}, {0x2000, {0x3000}, 0}, {0x3000, {0x3008}}}))));
  EXPECT_EQ(page().m_blockList.GetItemCount(), 1);

  Load(dir.Write("over.exe", BuildPe(RelocSpec({{0x1000, {0x3010, 0x3020}, 0xFFFFFFF0}}))));
  ASSERT_EQ(page().m_blockList.GetItemCount(), 1);
  EXPECT_EQ(page().m_blockList.GetItemText(0, 1), "FFFFFFF0");
  EXPECT_EQ(page().m_blockList.GetItemText(0, 2), "00000002");
  ClickBlock(0);
  EXPECT_EQ(Entries().size(), 2u);

  PeSpec past = RelocSpec({{0x1000, {0x3010, 0x3020}, 0xFFFFFFF0}});
  past.directories[5] = {0x5000, 0x7FFFFFFF};
  Load(dir.Write("past.exe", BuildPe(past)));
  ASSERT_EQ(page().m_blockList.GetItemCount(), 1);
  ClickBlock(0);
  // The rest of .reloc as memory holds it: its raw data to the end of the
  // file, then zeros (ABSOLUTE slots) to the end of the image at 0x6000.
  EXPECT_EQ(Entries().size(), (0x1000u - 8) / 2);
}

TEST_F(RelocPageTest, FilesWithoutATableLeaveThePageEmpty) {
  Load(dir.Write("a.exe", BuildPe(RelocSpec())));
  ClickBlock(0);
  Load(dir.Write("b.exe", BuildPe(ThreeSectionSpec(PE_64))));
  EXPECT_EQ(page().m_blockList.GetItemCount(), 0);
  EXPECT_TRUE(Entries().empty());
  EXPECT_NE(page().GetBase(), nullptr);

  Load(dir.Write("a.exe", BuildPe(RelocSpec())));
  ClickBlock(0);
  Load(dir.Write("c.txt", std::vector<uint8_t>(300, 'x')));
  EXPECT_EQ(page().m_blockList.GetItemCount(), 0);
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(page().GetBase(), nullptr);
  page().ShowEntries(0);  // no table held: nothing read
  EXPECT_TRUE(Entries().empty());
}

}  // namespace

namespace {

// Every file of the hostile corpus (QUILLET_CORPUS_DIR) loaded in the viewer:
// every resource node and every relocation block selected, every entry shown
// dumped. Nothing hangs, nothing is read outside the file (the sanitizer
// build checks).
TEST_F(PageTest, CorpusFilesShowEveryResourceAndRelocationBlock) {
  std::vector<std::filesystem::path> files;
  if (const char* d = std::getenv("QUILLET_CORPUS_DIR"); d != nullptr && *d != '\0') {
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(d, ec))
      if (e.is_regular_file()) files.push_back(e.path());
  }
  if (files.empty()) {
    std::cout << "[ corpus  ] QUILLET_CORPUS_DIR is not set (or holds no files): the page sweep checked nothing\n";
    GTEST_SKIP() << "QUILLET_CORPUS_DIR is not set";
  }
  std::sort(files.begin(), files.end());
  size_t nodes = 0, blocks = 0;
  for (const auto& path : files) {
    SCOPED_TRACE(path.string());
    Load(path.string());
    CResourcePage& resources = dlg.m_resourcePage;
    for (HTREEITEM item : resources.m_treeItems) {
      ASSERT_TRUE(resources.m_tree.SelectItem(item));
      if (resources.m_nShownNode >= 0) Press(resources, IDC_DUMP_RESOURCE);
    }
    CloseDumps();
    nodes += resources.m_treeItems.size();
    CRelocPage& relocs = dlg.m_relocPage;
    for (int row = 0; row < relocs.m_blockList.GetItemCount(); ++row) ASSERT_TRUE(relocs.m_blockList.SetItemState(row, TRUE));
    blocks += static_cast<size_t>(relocs.m_blockList.GetItemCount());
  }
  std::cout << "[ corpus  ] " << files.size() << " files: " << nodes << " resource nodes, " << blocks
            << " relocation blocks shown\n";
}

}  // namespace
