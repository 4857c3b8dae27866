// The viewer while another program shortens or replaces the file it shows:
// every tab, every dump and every resource and relocation row still works.
// A file read into memory shows what was loaded; a file too large for that
// is mapped, and a read of bytes the file lost gives zeros, marks the file as
// changed and the status line says so; nothing kills the viewer.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "PageTestSupport.h"
#include "format/ResourceStructs.h"
#include "walk/ResourceWalk.h"

namespace {

// Resources (a group icon, its icon, named data) and relocations, followed by
// trailing data to 1 MiB, so that a shortened file loses most of its pages.
PeSpec ChangingSpec() {
  PeSpec spec = ResourceRelocSpec(PE_32);
  std::vector<uint8_t> group(6 + 14);
  Put16(group, 2, 1);
  Put16(group, 4, 1);
  group[6] = 16;
  group[7] = 16;
  Put16(group, 10, 32);
  Put32(group, 12, 40 + 16 * 16 * 4 + 16 * 4);
  Put16(group, 16, 1);
  spec.resources = {
      {{RT_ICON, {}}, {1, {}}, 1033, IconDib(16, 32, 16 * 16 * 4 + 16 * 4, 0x40), 0},
      {{RT_GROUP_ICON, {}}, {100, {}}, 1033, group, 0},
      {{0, u"MYDATA"}, {0, u"CONFIG"}, 2052, std::vector<uint8_t>(64, 7), 0},
  };
  spec.relocations = {{0x1000, {0x3010, 0x3020, 0x0000}}, {0x3000, {0x3008}}};
  spec.fileSize = 1 << 20;
  return spec;
}

class ChangingFileTest : public PageTest {
 protected:
  // Every tab, every dump button, every resource node (and its dump), every
  // relocation block; each dump window's rows read. Returns the number of
  // dump windows opened.
  size_t UseEverything() {
    size_t dumps = 0;
    for (int i = 0; i < dlg.m_tab.GetItemCount(); ++i) ShowTab(i);
    for (int id : {IDC_DUMP_DOS_HEADER, IDC_DUMP_FILE_HEADER, IDC_DUMP_OPTIONAL_HEADER, IDC_DUMP_NT_HEADERS})
      Press(dlg.m_infoPage, id);
    Press(dlg.m_sectionPage, IDC_DUMP_SECTIONS);
    Press(dlg.m_dataDicPage, IDC_DUMP_DIRECTORIES);
    CResourcePage& resources = dlg.m_resourcePage;
    ShowTab(5);
    for (HTREEITEM item : resources.m_treeItems) {
      EXPECT_TRUE(resources.m_tree.SelectItem(item));
      if (resources.m_nShownNode >= 0) Press(resources, IDC_DUMP_RESOURCE);
    }
    ShowTab(6);
    CRelocPage& relocs = dlg.m_relocPage;
    for (int row = 0; row < relocs.m_blockList.GetItemCount(); ++row) EXPECT_TRUE(relocs.m_blockList.SetItemState(row, TRUE));
    for (CMemoryDlg* d : DumpWindows()) {
      ++dumps;
      const QAbstractItemModel* m = d->m_list.View()->model();
      for (int r = 0; r < m->rowCount(); ++r)
        for (int c = 0; c < m->columnCount(); ++c) (void)m->data(m->index(r, c), Qt::DisplayRole);
    }
    CloseDumps();
    ShowTab(0);
    return dumps;
  }
  std::string Status() { return dlg.GetDlgItemText(IDC_STATUS); }
};

TEST_F(ChangingFileTest, AFileReadIntoMemoryShowsWhatWasLoadedWhateverHappensToIt) {
  const std::string path = dir.Write("app.exe", BuildPe(ChangingSpec()));
  Load(path);
  ASSERT_FALSE(dlg.m_pFile->IsMappedFromFile());
  const std::string status = Status();
  const Rows blocks = ListRows(dlg.m_relocPage.m_blockList);
  ASSERT_EQ(blocks.size(), 2u);
  const size_t dumps = UseEverything();
  EXPECT_GT(dumps, 6u);

  ASSERT_EQ(::truncate(path.c_str(), 8192), 0);
  EXPECT_EQ(UseEverything(), dumps);
  ASSERT_EQ(::truncate(path.c_str(), 0), 0);
  EXPECT_EQ(UseEverything(), dumps);
  const std::string other = dir.Write("other.exe", BuildPe(ThreeSectionSpec(PE_64)));
  ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
  EXPECT_EQ(UseEverything(), dumps);
  EXPECT_EQ(ListRows(dlg.m_relocPage.m_blockList), blocks);
  EXPECT_EQ(Status(), status);
  EXPECT_FALSE(dlg.m_pFile->ChangedWhileRead());
  EXPECT_TRUE(messages.empty());
}

TEST_F(ChangingFileTest, AFileReadOnDemandThatShrinksIsSaidToHaveChangedAndTheViewerGoesOn) {
  const std::string path = dir.Write("big.exe", BuildPe(ChangingSpec()));
  dlg.m_nReadLimit = 0;  // read on demand, as every file larger than the read limit
  Load(path);
  dlg.m_nReadLimit = UINT64_MAX;
  ASSERT_TRUE(dlg.m_pFile->IsMappedFromFile());
  const std::string status = Status();
  const size_t dumps = UseEverything();
  EXPECT_EQ(Status(), status);  // nothing lost yet

  ASSERT_EQ(::truncate(path.c_str(), 0), 0);  // every page of the mapping is gone
  EXPECT_EQ(UseEverything(), dumps);
  EXPECT_TRUE(dlg.m_pFile->ChangedWhileRead());
  EXPECT_TRUE(WaitUntil([&] { return Status().find(kFileChangedText) != std::string::npos; })) << Status();
  EXPECT_EQ(Status().rfind(status, 0), 0u) << Status();
  // What was read before stays as it was read.
  EXPECT_EQ(dlg.m_pFile->Base()[0], 'M');

  // Loaded again, the file is what it is now.
  Load(path);
  EXPECT_EQ(Status().find(kFileChangedText), std::string::npos);
  EXPECT_FALSE(dlg.m_pFile->ChangedWhileRead());
}

}  // namespace
