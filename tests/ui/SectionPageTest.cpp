// The sections page: its rows, the section table dump, and the add-section
// dialog driving the insertion on a temporary copy of a file, with its
// refusals and its cancel.
#include <sys/stat.h>

#include <QLineEdit>
#include <QTimer>
#include <functional>

#include "AddSectionDlg.h"
#include "DirectoryBuilders.h"
#include "PageTestSupport.h"

namespace {

// Acts on the add-section dialog once it is open, from inside its modal loop.
// A dialog that never opens leaves `opened` at 0.
class DialogDriver {
 public:
  // Polls every 5 ms for the active modal widget, so the check runs inside the dialog's own modal
  // loop while Press is still blocked. Another modal widget, or none, yields null and polling
  // continues. The timer is a member, so polling ends when the driver is destroyed at the end of
  // AddSection.
  explicit DialogDriver(std::function<void(CAddSectionDlg&)> act) : m_act(std::move(act)) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      auto* d = dynamic_cast<CAddSectionDlg*>(CWnd::FromHandlePermanent(QApplication::activeModalWidget()));
      if (d == nullptr) return;
      // Stops before acting so the action runs once, even if it opens a message box or spins an
      // event loop of its own.
      m_timer.stop();
      ++opened;
      m_act(*d);
    });
    m_timer.start(5);
  }
  // Counts the add-section dialogs acted on; since the timer stops at the first, it is either 0 or
  // 1.
  int opened = 0;

 private:
  std::function<void(CAddSectionDlg&)> m_act;
  QTimer m_timer;
};

// The control's window handle is its Qt widget; the cast gives null for a control that is not a
// line edit.
QLineEdit* Edit(CDialog& d, int id) { return dynamic_cast<QLineEdit*>(d.GetDlgItem(id)->GetSafeHwnd()); }

// Fills the dialog and confirms it with its OK button.
std::function<void(CAddSectionDlg&)> Confirm(std::string name, std::string size, bool backup) {
  // Captures the strings by value so the action outlives this call. Both fields and the check box
  // are set before the click, so OK reads the new values.
  return [=](CAddSectionDlg& d) {
    Edit(d, IDC_NEW_SECTION_NAME)->setText(QString::fromStdString(name));
    Edit(d, IDC_NEW_SECTION_SIZE)->setText(QString::fromStdString(size));
    dynamic_cast<CButton*>(d.GetDlgItem(IDC_BACKUP))->SetCheck(backup ? 1 : 0);
    dynamic_cast<CButton*>(d.GetDlgItem(IDC_ADD_SECTION_OK))->Click();
  };
}

class SectionPageTest : public PageTest {
 protected:
  // The sections page is tab 1; showing it here matters because its entropy is read when the page
  // is first seen for a load.
  void SetUp() override {
    PageTest::SetUp();
    ShowTab(1);
  }
  CSectionPage& page() { return dlg.m_sectionPage; }
  Rows SectionRows() { return ListRows(page().m_list); }
  // Pass 0 for expectOpened where pressing the button must not open the dialog.
  void AddSection(std::function<void(CAddSectionDlg&)> act, int expectOpened = 1) {
    DialogDriver driver(std::move(act));
    // Returns only after the dialog closes; the driver's action runs while this call is still
    // waiting.
    Press(page(), IDC_ADD_SECTION);
    EXPECT_EQ(driver.opened, expectOpened);
  }
};

TEST_F(SectionPageTest, ListsEverySectionInTableOrder) {
  EXPECT_EQ(ColumnTitles(page().m_list),
            (std::vector<std::string>{"名称", "V Addr.", "V Size", "R Offset", "R Size", "标志", "长名称", "熵"}));
  EXPECT_EQ(page().m_list.GetExtendedStyle(), LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);

  PeSpec odd = ThreeSectionSpec(PE_64);
  odd.sections[0].name = "a,b|c";     // separators inside a name stay in its cell
  odd.sections[1].name = "12345678";  // all eight bytes, no terminating zero
  odd.sections[2].name = "";          // eight zero bytes
  // Every cell except the flags is padded with two trailing spaces. The long-name column stays
  // empty because no name here starts with a slash.
  const Rows expected32 = {
      {".text  ", "00001000  ", "00000E00  ", "00000400  ", "00000200  ", "60000020", "", "0.00"},
      {".rdata  ", "00002000  ", "00000100  ", "00000600  ", "00000200  ", "40000040", "", "0.00"},
      {".data  ", "00003000  ", "00000080  ", "00000800  ", "00000200  ", "C0000040", "", "0.00"},
  };
  Load(dir.Write("a.exe", BuildPe(ThreeSectionSpec(PE_32))));
  EXPECT_EQ(SectionRows(), expected32);
  // Follows this spec's section alignment; the dialog test uses an alignment of 0x2000 and sees
  // 00002000 offered.
  EXPECT_EQ(page().m_dwDefaultSize, 0x1000u);

  Load(dir.Write("b.exe", BuildPe(odd)));
  const Rows rows = SectionRows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][0], "a,b|c  ");
  EXPECT_EQ(rows[0][5], "60000020");
  EXPECT_EQ(rows[1][0], "12345678  ");
  // The all-zero name renders as padding alone, yet the row still carries that section's virtual
  // address.
  EXPECT_EQ(rows[2][0], "  ");
  EXPECT_EQ(rows[2][1], "00003000  ");
}

TEST_F(SectionPageTest, LongNamesComeFromTheStringTableAndEntropyFromTheRawData) {
  std::vector<uint32_t> offsets;
  PeSpec spec = CoffSymbolImage({{"main", 0x10}}, {".debug_info", ".debug_abbrev"}, &offsets);
  ASSERT_EQ(offsets.size(), 2u);
  spec.sections[0].name = "/" + std::to_string(offsets[0]);
  spec.sections[1].name = "/" + std::to_string(offsets[1]);
  spec.sections[2].name = "/99999";  // past the string table: no long name
  std::vector<uint8_t> all(0x200);
  // With i running to 0x1FF, the byte i mod 256 gives each value probability 2/512, so the entropy
  // is log2(256) = 8.
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(i);
  spec.sections[0].data = all;                                           // every byte value twice: 8 bits
  spec.sections[1].data = std::vector<uint8_t>(0x100, 'A');              // half 'A', half zero: 1 bit
  spec.sections[1].data.resize(0x200, 0);
  // The entropy is read when the page is first seen for a load.
  ShowTab(0);
  Load(dir.Write("a.exe", BuildPe(spec)));
  EXPECT_EQ(SectionRows()[0][7], "");
  // First showing of the page for this load, which is what fills the entropy column.
  ShowTab(1);
  const Rows rows = SectionRows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][0], "/" + std::to_string(offsets[0]) + "  ");  // the stored name stays in its column
  EXPECT_EQ(rows[0][6], ".debug_info");
  EXPECT_EQ(rows[1][6], ".debug_abbrev");
  // The offset 99999 falls outside the string table, so the lookup yields no long name.
  EXPECT_EQ(rows[2][6], "");
  EXPECT_EQ(rows[0][7], "8.00");
  EXPECT_EQ(rows[1][7], "1.00");
}

// A file read on demand (larger than the read limit) is not read for its entropy on
// the user-interface thread: the digest worker's pass measures it, and the
// column fills when the pass is done, with the same values. A signed file's
// verdict comes the same way.
TEST_F(SectionPageTest, AFileReadOnDemandGetsItsEntropyAndSignatureFromThePassOverIt) {
  PeSpec spec = ThreeSectionSpec(PE_32);
  std::vector<uint8_t> all(0x200);
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(i);
  spec.sections[0].data = all;
  std::vector<uint8_t> bytes = BuildPe(spec);
  SignPe(bytes, {});
  const std::string path = dir.Write("a.exe", bytes);
  // Finds the directory page's tab from the page order instead of fixing its number.
  const int directoryTab = static_cast<int>(std::find(dlg.m_pPages.begin(), dlg.m_pPages.end(), &dlg.m_directoryPage) -
                                             dlg.m_pPages.begin());
  // Visits the directory tab so its parts are filled, then returns to tab 1 so later row reads
  // still come from the shown sections page.
  const auto DirectoryLabels = [&] {
    ShowTab(directoryTab);
    std::vector<std::string> labels;
    for (const DirectoryPart& part : dlg.m_directoryPage.m_parts.parts) labels.push_back(part.label);
    labels.push_back(dlg.m_directoryPage.m_parts.FindingsLine());
    ShowTab(1);
    return labels;
  };
  ShowTab(1);
  // The first load reads the whole file, so these rows and this verdict are a baseline computed on
  // the UI thread.
  Load(path);
  const Rows read = SectionRows();
  const std::string verdict = dlg.m_infoPage.GetDlgItemText(IDC_SIGNATURE);
  EXPECT_EQ(verdict, "数字签名 : 有效");
  ASSERT_EQ(read[0][7], "8.00");
  const std::vector<std::string> parts = DirectoryLabels();
  ASSERT_GT(parts.size(), 2u);

  // With a read limit of 0, every file is over the limit, so the next load maps the file on
  // demand.
  dlg.m_nReadLimit = 0;
  Load(path);
  ASSERT_TRUE(dlg.m_pFile->IsMappedFromFile());
  // The entropy arrives only when the worker's pass ends, so the test polls instead of reading
  // once.
  EXPECT_TRUE(WaitUntil([&] { return SectionRows()[0][7] != ""; }));
  EXPECT_EQ(SectionRows(), read);
  EXPECT_TRUE(WaitUntil([&] { return dlg.m_infoPage.GetDlgItemText(IDC_SIGNATURE) == verdict; }));
  EXPECT_EQ(DirectoryLabels(), parts);
}

TEST_F(SectionPageTest, DumpShowsTheSectionTableAndAnEmptyWindowWithoutSections) {
  Load(dir.Write("a.exe", BuildPe(ThreeSectionSpec(PE_32))));
  // Three 40-byte headers start at 0x178 and end at 0x1F0. Sixteen-byte rows from 0x170 through
  // 0x1E0 cover that span, giving eight addresses.
  Press(page(), IDC_DUMP_SECTIONS);
  auto windows = DumpWindows();
  ASSERT_EQ(windows.size(), 1u);
  // 3 x 40 bytes at 0x80 + 248 = 0x178.
  EXPECT_EQ(DumpAddresses(*windows[0]), (std::vector<std::string>{"00000170", "00000180", "00000190", "000001A0",
                                                                 "000001B0", "000001C0", "000001D0", "000001E0"}));
  // Closes the window so the next DumpWindows sees only the window the second press opens.
  CloseDumps();

  PeSpec none = ThreeSectionSpec(PE_32);
  none.sections.clear();
  Load(dir.Write("b.exe", BuildPe(none)));
  EXPECT_TRUE(SectionRows().empty());
  Press(page(), IDC_DUMP_SECTIONS);
  windows = DumpWindows();
  ASSERT_EQ(windows.size(), 1u);
  // Even with no sections, the dump still opens a window, which holds zero rows.
  EXPECT_EQ(windows[0]->m_list.GetItemCount(), 0);
}

TEST_F(SectionPageTest, ButtonsDoNothingWithoutALoadedPeImage) {
  const std::string pe = dir.Write("a.exe", BuildPe(ThreeSectionSpec(PE_32)));
  const std::string text = dir.Write("b.txt", std::vector<uint8_t>(300, 'x'));
  // Checks two states: nothing loaded yet, and a PE image replaced by a load of a text file.
  for (const std::string& before : {std::string(), pe}) {
    if (!before.empty()) {
      Load(before);
      Load(text);  // a load that is not a PE image after a PE image
    }
    EXPECT_FALSE(page().HoldsLoadedImage());
    const uint64_t generation = dlg.LoadGeneration();
    Press(page(), IDC_DUMP_SECTIONS);
    // An expectation of 0 asserts the dialog never opens.
    AddSection(Confirm("x", "1000", true), 0);
    // Gives any queued window or message time to appear before checking for them.
    QTest::qWait(30);
    EXPECT_TRUE(DumpWindows().empty());
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(dlg.LoadGeneration(), generation);
  }
}

TEST_F(SectionPageTest, DialogOffersItsDefaultsLimitsItsEditsAndCancelsWithoutChange) {
  PeSpec spec = ThreeSectionSpec(PE_32);
  // The 0x2000 alignment is what the dialog is expected to offer as its default size.
  spec.sectionAlignment = 0x2000;
  spec.sizeOfImage = 0x8000;
  const std::vector<uint8_t> original = BuildPe(spec);
  const std::string path = dir.Write("a.exe", original);
  Load(path);
  const uint64_t generation = dlg.LoadGeneration();
  // Runs twice: Escape cancels on the first pass, and closing the window cancels on the second.
  // Neither pass may write, reload or leave a backup.
  for (bool useClose : {false, true}) {
    AddSection([useClose](CAddSectionDlg& d) {
      EXPECT_EQ(d.GetWindowText(), "增加区段");
      EXPECT_EQ(Edit(d, IDC_NEW_SECTION_NAME)->text(), "mobu");
      EXPECT_EQ(Edit(d, IDC_NEW_SECTION_SIZE)->text(), "00002000");
      EXPECT_EQ(dynamic_cast<CButton*>(d.GetDlgItem(IDC_BACKUP))->GetCheck(), 1);
      for (int id : {IDC_NEW_SECTION_NAME, IDC_NEW_SECTION_SIZE}) {
        Edit(d, id)->clear();
        QTest::keyClicks(Edit(d, id), "123456789A");
        EXPECT_EQ(Edit(d, id)->text(), "12345678") << id;  // the ninth character is refused
      }
      if (useClose) d.GetSafeHwnd()->close();
      else QTest::keyClick(Edit(d, IDC_NEW_SECTION_NAME), Qt::Key_Escape);
    });
  }
  EXPECT_EQ(ReadFileBytes(path), original);
  EXPECT_EQ(dlg.LoadGeneration(), generation);
  EXPECT_EQ(SectionRows().size(), 3u);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.File("a.bak"))));
  EXPECT_TRUE(messages.empty());
}

TEST_F(SectionPageTest, OverlongTextIsRefusedOnOkAndTheDialogStaysOpen) {
  const std::string path = dir.Write("a.exe", BuildPe(ThreeSectionSpec(PE_32)));
  Load(path);
  AddSection([this](CAddSectionDlg& d) {
    Edit(d, IDC_NEW_SECTION_NAME)->setText("ninechars");  // set from code, past the typing limit
    dynamic_cast<CButton*>(d.GetDlgItem(IDC_ADD_SECTION_OK))->Click();
    // The over-long name is refused with one message, and the same dialog stays up for the valid
    // entry that follows.
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(d.GetSafeHwnd()->isVisible());
    Confirm("eightchr", "200", false)(d);
  });
  ASSERT_EQ(SectionRows().size(), 4u);
  // The new section is appended after the three existing ones.
  EXPECT_EQ(SectionRows()[3][0], "eightchr  ");
}

TEST_F(SectionPageTest, OkInsertsTheSectionReloadsEveryPageAndKeepsTheBackup) {
  const std::vector<uint8_t> original = BuildPe(ImportExportSpec(PE_32));
  const std::string path = dir.Write("a.exe", original);
  Load(path);
  const uint64_t generation = dlg.LoadGeneration();
  AddSection(Confirm("mobu", "1000", true));

  // The message names the backup written.
  ASSERT_EQ(messages.size(), 1u);
  // The backup sits beside the file, named after it with bak in place of exe.
  EXPECT_NE(messages[0].find(dir.File("a.bak")), std::string::npos) << messages[0];
  EXPECT_EQ(LastMessageBoxType(), MB_ICONINFORMATION);  // news, not a warning
  // The generation rises by exactly one, so all pages came from a single reload.
  EXPECT_EQ(dlg.LoadGeneration(), generation + 1);
  const Rows rows = SectionRows();
  ASSERT_EQ(rows.size(), 4u);
  // The raw offset 0xA00 is the old end of file, and 0x1000 raw bytes bring the file to 0x1A00.
  // That is the 6656 bytes in the status line, and 0x4000 + 0x1000 gives the image size 00005000.
  EXPECT_EQ(rows[3], (std::vector<std::string>{"mobu  ", "00004000  ", "00001000  ", "00000A00  ", "00001000  ",
                                               "C0000020", "", "0.00"}));
  EXPECT_NE(dlg.GetDlgItemText(IDC_STATUS).find("6656 字节"), std::string::npos) << dlg.GetDlgItemText(IDC_STATUS);
  EXPECT_EQ(dlg.GetDlgItemText(IDC_PATH), path);
  EXPECT_EQ(dlg.m_infoPage.GetDlgItemText(IDC_SECTION_COUNT), "00000004");
  EXPECT_EQ(dlg.m_infoPage.GetDlgItemText(IDC_SIZE_OF_IMAGE), "00005000");
  EXPECT_EQ(dlg.m_dataDicPage.m_list.GetItemCount(), 16);
  EXPECT_EQ(dlg.m_importPage.m_descriptorList.GetItemCount(), 1);
  EXPECT_EQ(dlg.m_exportPage.m_list.GetItemCount(), 3);  // two named, one by ordinal alone
  EXPECT_TRUE(page().HoldsLoadedImage());

  const std::vector<uint8_t> now = ReadFileBytes(path);
  ASSERT_EQ(now.size(), 0x1A00u);
  // The new section's raw data, from the old end of file onward, is all zero.
  EXPECT_TRUE(std::all_of(now.begin() + 0xA00, now.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(ReadFileBytes(dir.File("a.bak")), original);

  // The new state is what the next insertion starts from.
  AddSection(Confirm("two", "10", false));
  ASSERT_EQ(SectionRows().size(), 5u);
  EXPECT_EQ(SectionRows()[4][3], "00001A00  ");
  EXPECT_EQ(ReadFileBytes(path).size(), 0x1C00u);
}

TEST_F(SectionPageTest, RefusalShowsItsMessageAndChangesNothing) {
  PeSpec overlay = ThreeSectionSpec(PE_32);
  overlay.fileSize = 0xC00;  // data after the last section, as an installer's payload would be
  // Gives the data after the last section a non-zero byte.
  overlay.patch = [](std::vector<uint8_t>& b) { b[0xB00] = 1; };
  // Covers three refusals: trailing data, a file without write permission (0400), and a size that
  // is not plain hex.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    mode_t mode;
    const char* size;
  } cases[] = {
      {"overlay.exe", BuildPe(overlay), 0600, "1000"},
      {"readonly.exe", BuildPe(ThreeSectionSpec(PE_32)), 0400, "1000"},
      {"badsize.exe", BuildPe(ThreeSectionSpec(PE_32)), 0600, "12G"},
  };
  for (const Case& c : cases) {
    const std::string path = dir.Write(c.name, c.bytes);
    ::chmod(path.c_str(), c.mode);
    Load(path);
    const uint64_t generation = dlg.LoadGeneration();
    // Cleared on each pass so every case counts only its own message.
    messages.clear();
    AddSection(Confirm("mobu", c.size, true));
    ASSERT_EQ(messages.size(), 1u) << c.name;
    EXPECT_FALSE(messages[0].empty());
    EXPECT_EQ(ReadFileBytes(path), c.bytes) << c.name;
    EXPECT_EQ(dlg.LoadGeneration(), generation) << c.name;
    EXPECT_EQ(SectionRows().size(), 3u) << c.name;
    EXPECT_TRUE(page().HoldsLoadedImage()) << c.name;
    // Builds the backup name by replacing the trailing exe with bak.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path.substr(0, path.size() - 3) + "bak"))) << c.name;
  }
}

// A PE32+ image gets the same 0x1000-byte growth and the same 0x4000 virtual address, without any
// message since no backup is asked for.
TEST_F(SectionPageTest, Pe64GetsItsSectionToo) {
  const std::vector<uint8_t> original = BuildPe(ThreeSectionSpec(PE_64));
  const std::string path = dir.Write("a.exe", original);
  Load(path);
  const uint64_t generation = dlg.LoadGeneration();
  AddSection(Confirm("mobu", "1000", false));
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(ReadFileBytes(path).size(), 0x1A00u);
  EXPECT_EQ(dlg.LoadGeneration(), generation + 1);
  ASSERT_EQ(SectionRows().size(), 4u);
  EXPECT_EQ(SectionRows()[3][1], "00004000  ");
  EXPECT_TRUE(page().HoldsLoadedImage());
}

}  // namespace
