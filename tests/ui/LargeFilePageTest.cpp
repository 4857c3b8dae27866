// A PE file of 500 MB (sparse on disk): the status line gives its whole size,
// and the tabs, the dumps, the converter and an insertion keep working.
#include <fcntl.h>
#include <unistd.h>

#include <QLineEdit>
#include <QTimer>

#include "AddSectionDlg.h"
#include "PageTestSupport.h"

namespace {

TEST_F(PageTest, FileOfFiveHundredMegabytesStaysUsable) {
  constexpr uint64_t kSize = 500ull << 20;
  PeSpec spec = ThreeSectionSpec(PE_32);
  spec.sections[2].sizeOfRawData = static_cast<uint32_t>(kSize - 0x800);  // the last section reaches the end
  spec.sections[2].virtualSize = spec.sections[2].sizeOfRawData;
  spec.sizeOfImage = 0x3000 + static_cast<uint32_t>(kSize);
  spec.fileSize = 0xA00;
  const std::string path = dir.Write("big.exe", BuildPe(spec));
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kSize)), 0);

  Load(path);
  EXPECT_NE(dlg.GetDlgItemText(IDC_STATUS).find("524288000 字节"), std::string::npos) << dlg.GetDlgItemText(IDC_STATUS);
  for (int tab : {1, 2, 3, 4, 5, 6, 7, 8, 0}) {
    ShowTab(tab);
    QCoreApplication::processEvents();
    EXPECT_EQ(dlg.m_nCurPage, tab);
  }
  Press(dlg.m_sectionPage, IDC_DUMP_SECTIONS);
  Press(dlg.m_dataDicPage, IDC_DUMP_DIRECTORIES);
  EXPECT_EQ(DumpWindows().size(), 2u);

  dlg.m_dataDicPage.SetDlgItemText(IDC_RVA, "1F400000");  // deep inside the last section
  Press(dlg.m_dataDicPage, IDC_CONVERT);
  EXPECT_EQ(dlg.m_dataDicPage.GetDlgItemText(IDC_FOA), "1F3FD800");
  EXPECT_EQ(dlg.m_dataDicPage.GetDlgItemText(IDC_RVA_SECTION), ".data");

  // An insertion without a backup appends to the end of the large file.
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* d = dynamic_cast<CAddSectionDlg*>(CWnd::FromHandlePermanent(QApplication::activeModalWidget()));
    if (d == nullptr) return;
    timer.stop();
    dynamic_cast<CButton*>(d->GetDlgItem(IDC_BACKUP))->SetCheck(0);
    dynamic_cast<CButton*>(d->GetDlgItem(IDC_ADD_SECTION_OK))->Click();
  });
  timer.start(5);
  Press(dlg.m_sectionPage, IDC_ADD_SECTION);
  EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages[0]);
  EXPECT_EQ(dlg.m_sectionPage.m_list.GetItemCount(), 4);
  EXPECT_NE(dlg.GetDlgItemText(IDC_STATUS).find("524292096 字节"), std::string::npos) << dlg.GetDlgItemText(IDC_STATUS);
}

}  // namespace
