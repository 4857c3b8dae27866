// The main window and the header page, driven as a user does: loads of every
// kind, drops and the file dialog, tabs, the dump buttons and the MD5 line.
#include <fcntl.h>
#include <unistd.h>

#include <QMimeData>
#include <QScreen>
#include <algorithm>
#include <filesystem>
#include <QUrl>

#include "Md5.h"
#include "PageTestSupport.h"

namespace {

std::string ExpectedDigest(const std::string& path) { return UpperHexDigits(Md5Text(path)); }
// The MD5 line once the digest of the file at path is done: the MD5 text with
// the SHA-256 (as sha256sum gives it, in upper case) before its line feed.
std::string ExpectedLine(const std::string& path) {
  std::string md5 = ExpectedDigest(path);
  md5.pop_back();
  std::string sha;
  if (FILE* p = ::popen(("sha256sum '" + path + "'").c_str(), "r")) {
    char digits[65] = {};
    if (std::fread(digits, 1, 64, p) == 64) sha = UpperHexDigits(digits);
    ::pclose(p);
  }
  EXPECT_EQ(sha.size(), 64u);
  return "文件 MD5 : " + md5 + "   SHA-256 : " + sha + "\n";
}

const std::vector<int> kDosFields = {IDC_HEADER_SIZE, IDC_STUB_SIZE, IDC_DOS_CS, IDC_DOS_IP, IDC_DOS_SS, IDC_DOS_SP};
const std::vector<int> kPe32Fields = {
    IDC_HEADER_SIZE,   IDC_STUB_SIZE,       IDC_DOS_CS,          IDC_DOS_IP,          IDC_DOS_SS,
    IDC_DOS_SP,        IDC_SECTION_COUNT,   IDC_TIME_DATE_STAMP, IDC_OPTIONAL_HEADER_SIZE,
    IDC_FILE_CHARACTERISTICS, IDC_SIZE_OF_CODE, IDC_FILE_ALIGNMENT, IDC_ENTRY_POINT, IDC_SECTION_ALIGNMENT,
    IDC_SIZE_OF_IMAGE, IDC_IMAGE_BASE,      IDC_BASE_OF_CODE,    IDC_SIZE_OF_HEADERS, IDC_CHECKSUM,
    IDC_BASE_OF_DATA};

class MainDlgTest : public PageTest {
 protected:
  std::string Field(int id) { return dlg.m_infoPage.GetDlgItemText(id); }
  void Press(int id) { PageTest::Press(dlg.m_infoPage, id); }
  // The ids of the value fields that hold text, in id order.
  std::vector<int> FilledFields() {
    std::vector<int> ids;
    for (int id : kPe32Fields)
      if (!Field(id).empty()) ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  static std::vector<int> Sorted(std::vector<int> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  static bool IsProgress(const std::string& line) { return line.find("计算中") != std::string::npos; }
  // The digest has ended and its last word (after any progress) is on the line.
  bool WaitForDigest() {
    return WaitUntil([&] { return !dlg.DigestRunning(); }) &&
           WaitUntil([&] { return Field(IDC_MD5).rfind("文件 MD5 : ", 0) == 0 && !IsProgress(Field(IDC_MD5)); });
  }
};

TEST_F(MainDlgTest, StartsEmptyOnThePeInfoTab) {
  // The caption and the about page give the same version.
  EXPECT_EQ(dlg.GetWindowText(), "Quillet [PE 查看工具] Ver 0.95");
  EXPECT_EQ(dlg.m_aboutPage.GetDlgItemText(IDC_TITLE), std::string("Quillet Ver ") + kShownVersion + "  PE 文件查看器");
  EXPECT_EQ(dlg.GetDlgItemText(IDC_PATH), "");
  EXPECT_EQ(dlg.GetDlgItemText(IDC_STATUS), "");
  EXPECT_EQ(Field(IDC_MD5), "MD5:");
  EXPECT_TRUE(FilledFields().empty());
  ASSERT_EQ(dlg.m_tab.GetItemCount(), 9);
  const char* tabs[] = {"[PE Info]", "[Section]", "[Data Dic]", "[Import]", "[Export]",
                        "[Resource]", "[Reloc]", "[Directory]", "[关于]"};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(dlg.m_tab.GetItemText(i), tabs[i]);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(dlg.m_pPages[i]->GetSafeHwnd()->isVisibleTo(dlg.GetSafeHwnd()), i == 0);
  // Every page on the same rectangle inside the tab control, below the tabs.
  const QWidget* tab = dlg.m_tab.GetSafeHwnd();
  for (CDialog* page : dlg.m_pPages) {
    EXPECT_EQ(page->GetSafeHwnd()->parentWidget(), tab);
    CRect rc;
    dlg.m_tab.GetClientRect(&rc);
    dlg.m_tab.AdjustRect(FALSE, &rc);
    EXPECT_EQ(page->GetSafeHwnd()->geometry(), QRect(rc.left, rc.top, rc.Width(), rc.Height()));
    // below the tabs
    EXPECT_GE(rc.top, dlg.m_tab.View()->Bar()->geometry().bottom());
  }
  // No button opens anything before a load.
  for (int id : {IDC_DUMP_DOS_HEADER, IDC_DUMP_FILE_HEADER, IDC_DUMP_OPTIONAL_HEADER, IDC_DUMP_NT_HEADERS}) Press(id);
  EXPECT_TRUE(DumpWindows().empty());
}

TEST_F(MainDlgTest, LoadOfEachKindShowsItsStatusAndOnlyTheFieldsItHas) {
  PeSpec pe64 = ThreeSectionSpec(PE_64);
  PeSpec dos;
  dos.kind = PE_DOS;
  dos.e_cs = 0x1234;
  PeSpec low;  // a DOS header whose e_lfanew lies inside it
  low.kind = PE_DOS;
  low.patch = [](std::vector<uint8_t>& b) { Put32(b, 0x3C, 0x20); };
  const std::vector<int> dosIds = Sorted(kDosFields);
  const std::vector<int> pe32Ids = Sorted(kPe32Fields);
  std::vector<int> pe64Ids = pe32Ids;
  std::erase(pe64Ids, IDC_BASE_OF_DATA);  // PE64 has no BaseOfData
  const std::string dirPath = dir.path() + "/folder";
  ::mkdir(dirPath.c_str(), 0700);
  const std::string fifo = dir.File("pipe.exe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::string status;  // the start of the status line
    std::vector<int> fields;
    std::string reason = {};  // the end of the status line of a failed load
  } cases[] = {
      {dir.Write("a.exe", BuildPe(ThreeSectionSpec(PE_32))), "PE 32 文件，exe 格式。文件大小：2560 字节。", pe32Ids},
      {dir.Write("b.dll", BuildPe(pe64)), "PE 64 文件，dll 格式。", pe64Ids},
      {dir.Write("c.com", BuildPe(dos)), "Dos 可执行文件，", dosIds},
      {dir.Write("d.txt", {'h', 'e', 'l', 'l', 'o'}), "不是可执行文件，", {}},
      {dir.File("missing.exe"), "要打开的文件不存在，", {}},
      {dir.Write("e.exe", {}), "读取文件失败，exe 格式。文件大小：0 字节。", {}, "（an empty file）"},
      {dirPath, "读取文件失败，", {}, "。（is a directory）"},
      {fifo, "读取文件失败，exe 格式。文件大小：0 字节。", {}, "（not a regular file）"},
      {dir.Write("f.exe", BuildPe(low)), "Dos 可执行文件，", dosIds},
  };
  for (const Case& c : cases) {
    Load(c.path);
    EXPECT_EQ(dlg.GetDlgItemText(IDC_PATH), c.path);
    EXPECT_EQ(dlg.GetDlgItemText(IDC_STATUS).rfind(c.status, 0), 0u) << dlg.GetDlgItemText(IDC_STATUS);
    if (!c.reason.empty()) {
      EXPECT_TRUE(dlg.GetDlgItemText(IDC_STATUS).ends_with(c.reason)) << dlg.GetDlgItemText(IDC_STATUS);
    }
    EXPECT_EQ(FilledFields(), c.fields) << c.path;
  }
  // The values of the last load: e_lfanew below 64 gives the stub size as an unsigned difference.
  EXPECT_EQ(Field(IDC_STUB_SIZE), "FFFFFFE0");

  Load(cases[0].path);
  EXPECT_EQ(Field(IDC_HEADER_SIZE), "00000040");
  EXPECT_EQ(Field(IDC_STUB_SIZE), "00000040");
  EXPECT_EQ(Field(IDC_SECTION_COUNT), "00000003");
  EXPECT_EQ(Field(IDC_IMAGE_BASE), "00400000");
  Load(cases[1].path);
  EXPECT_EQ(Field(IDC_IMAGE_BASE), "140000000");
  EXPECT_EQ(Field(IDC_BASE_OF_DATA), "");
  Load(cases[2].path);
  EXPECT_EQ(Field(IDC_DOS_CS), "00001234");
}

TEST_F(MainDlgTest, LoadThatIsNotPeEmptiesTheFiveListsAndDetachesThePages) {
  Load(dir.Write("a.exe", BuildPe(ThreeSectionSpec(PE_32))));
  EXPECT_TRUE(dlg.m_sectionPage.HoldsPeImage());
  EXPECT_EQ(dlg.m_sectionPage.m_pFile, dlg.m_pFile.get());
  const std::pair<CDialog*, int> lists[] = {{&dlg.m_sectionPage, IDC_SECTION_LIST}, {&dlg.m_dataDicPage, IDC_DIRECTORY_LIST},
                                            {&dlg.m_importPage, IDC_DESCRIPTOR_LIST},  {&dlg.m_importPage, IDC_THUNK_LIST},
                                            {&dlg.m_exportPage, IDC_EXPORT_LIST}};
  for (const auto& [page, id] : lists) {
    auto* list = dynamic_cast<CListCtrl*>(page->GetDlgItem(id));
    ASSERT_NE(list, nullptr) << id;
    if (list->GetColumnCount() == 0) list->InsertColumn(0, "A");
    list->InsertItem(0, "row");
  }
  Load(dir.Write("b.com", BuildPe([] {
         PeSpec s;
         s.kind = PE_DOS;
         return s;
       }())));
  for (const auto& [page, id] : lists) EXPECT_EQ(dynamic_cast<CListCtrl*>(page->GetDlgItem(id))->GetItemCount(), 0) << id;
  for (CPeParser* p : std::initializer_list<CPeParser*>{&dlg.m_sectionPage, &dlg.m_dataDicPage, &dlg.m_importPage,
                                                        &dlg.m_exportPage})
    EXPECT_FALSE(p->HoldsImage());
  EXPECT_TRUE(dlg.m_infoPage.HoldsImage());
}

TEST_F(MainDlgTest, DumpButtonsOpenTheirRangesForTheKind) {
  const std::string pe32 = dir.Write("a.exe", BuildPe(ThreeSectionSpec(PE_32)));
  const std::string pe64 = dir.Write("b.exe", BuildPe(ThreeSectionSpec(PE_64)));
  PeSpec dosSpec;
  dosSpec.kind = PE_DOS;
  const std::string dos = dir.Write("c.com", BuildPe(dosSpec));
  std::vector<uint8_t> text(100, 'x');
  const std::string plain = dir.Write("d.txt", text);
  const std::string shortFile = dir.Write("e.bin", {'M', 'Z', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});

  struct Case {
    std::string path;
    int button;
    std::vector<std::string> rows;  // no rows: no window opens
  } cases[] = {
      {pe32, IDC_DUMP_DOS_HEADER, {"00000000", "00000010", "00000020", "00000030"}},
      {pe32, IDC_DUMP_FILE_HEADER, {"00000080", "00000090"}},
      {pe32, IDC_DUMP_OPTIONAL_HEADER, {"00000090", "000000A0", "000000B0", "000000C0", "000000D0", "000000E0", "000000F0", "00000100",
                    "00000110", "00000120", "00000130", "00000140", "00000150", "00000160", "00000170"}},
      {pe32, IDC_DUMP_NT_HEADERS, {"00000080", "00000090", "000000A0", "000000B0", "000000C0", "000000D0", "000000E0", "000000F0",
                    "00000100", "00000110", "00000120", "00000130", "00000140", "00000150", "00000160", "00000170"}},
      {pe64, IDC_DUMP_NT_HEADERS, {"00000080", "00000090", "000000A0", "000000B0", "000000C0", "000000D0", "000000E0", "000000F0",
                    "00000100", "00000110", "00000120", "00000130", "00000140", "00000150", "00000160", "00000170",
                    "00000180"}},
      {dos, IDC_DUMP_DOS_HEADER, {"00000000", "00000010", "00000020", "00000030"}},
      {dos, IDC_DUMP_FILE_HEADER, {}},
      {dos, IDC_DUMP_OPTIONAL_HEADER, {}},
      {dos, IDC_DUMP_NT_HEADERS, {}},
      {plain, IDC_DUMP_DOS_HEADER, {"00000000", "00000010", "00000020", "00000030"}},
      {plain, IDC_DUMP_NT_HEADERS, {}},
      // A file shorter than its header: the dump ends at its last byte.
      {shortFile, IDC_DUMP_DOS_HEADER, {"00000000", "00000010"}},
      {dir.File("none"), IDC_DUMP_DOS_HEADER, {}},
  };
  for (const Case& c : cases) {
    Load(c.path);
    Press(c.button);
    const auto windows = DumpWindows();
    if (c.rows.empty()) {
      EXPECT_TRUE(windows.empty()) << c.path << " " << c.button;
    } else {
      ASSERT_EQ(windows.size(), 1u) << c.path << " " << c.button;
      EXPECT_EQ(DumpAddresses(*windows[0]), c.rows) << c.path << " " << c.button;
    }
    for (CMemoryDlg* d : windows) d->DestroyWindow();
    FlushDeletes();
  }
}

// A press of the same button again shows the window it opened; each header
// has its own. Loading another file closes them (MemoryDlgTest).
TEST_F(MainDlgTest, EachHeaderHasOneDumpWindow) {
  Load(dir.Write("a.exe", BuildPe(ThreeSectionSpec(PE_64))));
  Press(IDC_DUMP_NT_HEADERS);
  Press(IDC_DUMP_NT_HEADERS);
  ASSERT_EQ(DumpWindows().size(), 1u);
  Press(IDC_DUMP_FILE_HEADER);
  const auto windows = DumpWindows();
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_NE(windows[0]->m_list.GetItemCount(), windows[1]->m_list.GetItemCount());
}

TEST_F(MainDlgTest, TabsSwitchPagesWithoutReloading) {
  Load(dir.Write("a.exe", BuildPe(ThreeSectionSpec(PE_32))));
  const uint64_t generation = dlg.LoadGeneration();
  QTabBar* bar = dlg.m_tab.View()->Bar();
  for (int i : {3, 5, 8, 7, 6, 1, 0}) {
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
    EXPECT_EQ(dlg.m_nCurPage, i);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(dlg.m_pPages[k]->GetSafeHwnd()->isVisibleTo(dlg.GetSafeHwnd()), k == i);
  }
  EXPECT_EQ(dlg.LoadGeneration(), generation);
}

TEST_F(MainDlgTest, CtrlTabAndCtrlPageKeysSwitchTabsAndWrap) {
  Load(dir.Write("a.exe", BuildPe(ThreeSectionSpec(PE_32))));
  dlg.ShowWindow(SW_SHOW);
  dlg.GetSafeHwnd()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.GetSafeHwnd()));
  const uint64_t generation = dlg.LoadGeneration();
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int page;  // after the key, from the one before
  } steps[] = {
      {Qt::Key_Tab, Qt::ControlModifier, 1},
      {Qt::Key_PageDown, Qt::ControlModifier, 2},
      {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 1},
      {Qt::Key_PageUp, Qt::ControlModifier, 0},
      {Qt::Key_PageUp, Qt::ControlModifier, 8},  // wraps to the last
      {Qt::Key_Tab, Qt::ControlModifier, 0},     // and back to the first
  };
  // From the tab bar and from a button of a page alike.
  for (QWidget* target : std::initializer_list<QWidget*>{dlg.m_tab.View()->Bar(),
                                                        dlg.m_infoPage.GetDlgItem(IDC_DUMP_DOS_HEADER)->GetSafeHwnd()}) {
    ShowTab(0);
    target->setFocus();
    for (const auto& s : steps) {
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : target, s.key, s.mods);
      EXPECT_EQ(dlg.m_nCurPage, s.page) << s.key;
      EXPECT_EQ(dlg.m_tab.GetCurSel(), s.page) << s.key;
      for (size_t k = 0; k < dlg.m_pPages.size(); ++k)
        EXPECT_EQ(dlg.m_pPages[k]->GetSafeHwnd()->isVisibleTo(dlg.GetSafeHwnd()), static_cast<int>(k) == s.page) << s.key;
    }
  }
  EXPECT_EQ(dlg.LoadGeneration(), generation);
}

TEST_F(MainDlgTest, CtrlOOpensTheFileDialogInTheOpenFilesFolderWithPeFilesFirst) {
  dlg.ShowWindow(SW_SHOW);
  dlg.GetSafeHwnd()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.GetSafeHwnd()));
  std::vector<std::pair<std::string, std::string>> shown;  // folder, filter
  const std::string a = dir.Write("a.exe", BuildPe(ThreeSectionSpec(PE_32)));
  CFileDialog::SetResponder([&] {
    const CFileDialog* d = CFileDialog::Showing();
    shown.emplace_back(d ? d->GetInitialDir() : "?", d ? d->GetFilter() : "?");
    return std::optional<std::string>(a);
  });
  dlg.m_tab.View()->Bar()->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(dlg.GetDlgItemText(IDC_PATH), a);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::ControlModifier);
  CFileDialog::SetResponder(nullptr);
  const std::string filter =
      "PE files (*.exe *.dll *.sys *.ocx *.cpl *.scr *.efi *.drv *.mui);;All files (*)";
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], std::make_pair(std::string(), filter));  // nothing open yet: the dialog's own folder
  EXPECT_EQ(shown[1], std::make_pair(std::filesystem::path(a).parent_path().string(), filter));
}

TEST_F(MainDlgTest, DropLoadsTheFirstFileAndTheFileDialogLoadsItsChoice) {
  const std::string a = dir.Write("a.exe", BuildPe(ThreeSectionSpec(PE_32)));
  const std::string b = dir.Write("b.exe", BuildPe(ThreeSectionSpec(PE_64)));
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(b)), QUrl::fromLocalFile(QString::fromStdString(a))});
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(dlg.GetSafeHwnd(), &enter);
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(dlg.GetSafeHwnd(), &drop);
  EXPECT_EQ(dlg.GetDlgItemText(IDC_PATH), b);
  EXPECT_EQ(dlg.m_pFile->Kind(), PE_64);

  auto* open = dynamic_cast<CButton*>(dlg.GetDlgItem(IDC_OPEN));
  CFileDialog::SetResponder([&] { return std::optional<std::string>(a); });
  open->Click();
  EXPECT_EQ(dlg.GetDlgItemText(IDC_PATH), a);
  EXPECT_EQ(dlg.m_pFile->Kind(), PE_32);
  const std::string status = dlg.GetDlgItemText(IDC_STATUS);
  const uint64_t generation = dlg.LoadGeneration();

  CFileDialog::SetResponder([] { return std::optional<std::string>(); });  // cancelled
  open->Click();
  EXPECT_EQ(dlg.GetDlgItemText(IDC_PATH), a);
  EXPECT_EQ(dlg.GetDlgItemText(IDC_STATUS), status);
  EXPECT_EQ(dlg.LoadGeneration(), generation);
  CFileDialog::SetResponder(nullptr);
}

// Drop data as a desktop hands it over: the uri-list's bytes as they were sent.
class UriList : public QMimeData {
 public:
  explicit UriList(QByteArray list) : m_list(std::move(list)) {}
  QStringList formats() const override { return {QStringLiteral("text/uri-list")}; }

 protected:
  QVariant retrieveData(const QString& mimeType, QMetaType) const override {
    return mimeType == QLatin1String("text/uri-list") ? QVariant(m_list) : QVariant();
  }

 private:
  QByteArray m_list;
};

bool Drop(QWidget* target, const QMimeData& data) {
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &drop);
  return true;
}

TEST_F(MainDlgTest, DropOfANameThatIsNotUtf8LoadsThatFile) {
  const std::string path = dir.Write("caf\xE9.exe", BuildPe(ThreeSectionSpec(PE_32)));  // Latin-1 "café.exe"
  const QByteArray encoded = "file://" + QByteArray::fromStdString(path).toPercentEncoding("/");
  const QByteArray raw = "file://" + QByteArray::fromStdString(path);
  for (const QByteArray& list : {encoded + "\r\n", "# a comment\r\n" + raw + "\r\n", "file:" + encoded.sliced(7)}) {
    Load(dir.File("none"));
    ASSERT_TRUE(Drop(dlg.GetSafeHwnd(), UriList(list))) << list.toStdString();
    EXPECT_EQ(dlg.m_strPath, path);
    EXPECT_EQ(dlg.m_pFile->Kind(), PE_32) << dlg.m_strStatus;
  }
  // A file on another machine is no local file.
  EXPECT_FALSE(Drop(dlg.GetSafeHwnd(), UriList("file://elsewhere/tmp/a.exe\r\n")));
}

TEST_F(MainDlgTest, EnterAndEscLeaveTheWindowOpenAndCtrlQClosesIt) {
  Load(dir.Write("a.exe", BuildPe(ThreeSectionSpec(PE_32))));
  dlg.ShowWindow(SW_SHOW);
  ShowTab(1);
  dlg.GetSafeHwnd()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.GetSafeHwnd()));
  for (QWidget* target : std::initializer_list<QWidget*>{dlg.GetDlgItem(IDOK)->GetSafeHwnd(), dlg.m_tab.View()->Bar(),
                                                        dlg.m_sectionPage.m_list.View()}) {
    target->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), target);
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
      QTest::keyClick(target, key);
      FlushDeletes();
      ASSERT_NE(dlg.GetSafeHwnd(), nullptr) << key;
      EXPECT_TRUE(dlg.IsWindowVisible()) << key;
      EXPECT_NE(dlg.m_pFile, nullptr) << key;
    }
  }
  // Enter on a focused button other than OK presses it.
  ShowTab(0);
  QWidget* dump = dlg.m_infoPage.GetDlgItem(IDC_DUMP_DOS_HEADER)->GetSafeHwnd();
  dump->setFocus();
  QTest::keyClick(dump, Qt::Key_Return);
  EXPECT_EQ(DumpWindows().size(), 1u);
  EXPECT_NE(dlg.m_pFile, nullptr);
  dlg.GetSafeHwnd()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.GetSafeHwnd()));
  dump->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(dlg.m_pFile, nullptr);  // closed as by the close box: the loader is gone
  FlushDeletes();
  EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
}

TEST_F(MainDlgTest, OkButtonStillEndsTheWindow) {
  dynamic_cast<CButton*>(dlg.GetDlgItem(IDOK))->Click();
  FlushDeletes();
  EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
}

TEST_F(MainDlgTest, ListsGrowWithTheWindowAndTheRestKeepsToItsEdges) {
  Load(dir.Write("a.exe", BuildPe(ThreeSectionSpec(PE_32))));
  dlg.ShowWindow(SW_SHOW);
  QWidget* w = dlg.GetSafeHwnd();
  EXPECT_EQ(w->minimumSize(), dlg.Units().Rect(0, 0, 330, 240).size());
  struct Watched {
    CDialog* page;
    int id;
    QRect before;
    int across = 200;  // at least this much wider: the resource tree shares the width with the lists beside it
  };
  std::vector<Watched> lists = {{&dlg.m_sectionPage, IDC_SECTION_LIST, {}}, {&dlg.m_dataDicPage, IDC_DIRECTORY_LIST, {}},
                                {&dlg.m_importPage, IDC_DESCRIPTOR_LIST, {}}, {&dlg.m_importPage, IDC_THUNK_LIST, {}},
                                {&dlg.m_exportPage, IDC_EXPORT_LIST, {}}, {&dlg.m_resourcePage, IDC_RESOURCE_TREE, {}, 120},
                                {&dlg.m_resourcePage, IDC_VERSION_LIST, {}}, {&dlg.m_resourcePage, IDC_MANIFEST_TEXT, {}},
                                {&dlg.m_relocPage, IDC_RELOC_BLOCK_LIST, {}}, {&dlg.m_relocPage, IDC_RELOC_ENTRY_LIST, {}}};
  for (int tab = 1; tab <= 6; ++tab) ShowTab(tab);  // every page shown once, at the smallest size
  for (Watched& l : lists) l.before = l.page->GetDlgItem(l.id)->GetSafeHwnd()->geometry();
  QWidget* ok = dlg.GetDlgItem(IDOK)->GetSafeHwnd();
  QWidget* open = dlg.GetDlgItem(IDC_OPEN)->GetSafeHwnd();
  QWidget* add = dlg.m_sectionPage.GetDlgItem(IDC_ADD_SECTION)->GetSafeHwnd();
  const QPoint okFromCorner = QPoint(w->width(), w->height()) - ok->pos();
  const int openFromRight = w->width() - open->x();
  const QPoint addFromCorner = QPoint(add->parentWidget()->width(), add->parentWidget()->height()) - add->pos();

  w->resize(w->size() + QSize(400, 300));
  for (int tab = 1; tab <= 6; ++tab) ShowTab(tab);
  for (const Watched& l : lists) {
    const QRect now = l.page->GetDlgItem(l.id)->GetSafeHwnd()->geometry();
    EXPECT_GT(now.width(), l.before.width() + l.across) << l.id;
    EXPECT_GT(now.height(), l.before.height() + 100) << l.id;
  }
  EXPECT_EQ(QPoint(w->width(), w->height()) - ok->pos(), okFromCorner);
  EXPECT_EQ(w->width() - open->x(), openFromRight);
  EXPECT_EQ(QPoint(add->parentWidget()->width(), add->parentWidget()->height()) - add->pos(), addFromCorner);
  // The path line grows across, up to the ">>>" beside it.
  EXPECT_EQ(open->x() - dlg.GetDlgItem(IDC_PATH)->GetSafeHwnd()->geometry().right(),
            dlg.Units().X(304) - dlg.Units().X(7 + 294) + 1);

  // Maximised, the window takes the screen.
  w->setWindowState(Qt::WindowMaximized);
  QTest::qWait(20);
  EXPECT_GE(w->width(), w->screen()->availableGeometry().width() - 20);
}

TEST_F(MainDlgTest, SixteenDigitImageBaseIsShownWhole) {
  PeSpec spec = ThreeSectionSpec(PE_64);
  spec.imageBase = 0xFFFFF80000000000ull;
  Load(dir.Write("driver.sys", BuildPe(spec)));
  EXPECT_EQ(Field(IDC_IMAGE_BASE), "FFFFF80000000000");
}

TEST_F(MainDlgTest, DigestOfTheLoadedFileReachesTheMd5Line) {
  const std::string a = dir.Write("a.exe", BuildPe(ThreeSectionSpec(PE_32)));
  Load(a);
  ASSERT_TRUE(WaitForDigest());
  EXPECT_EQ(Field(IDC_MD5), ExpectedLine(a));
  EXPECT_EQ(dlg.m_pFile->Md5(), ExpectedDigest(a));
  EXPECT_EQ(ExpectedDigest(a).size(), 33u);  // 32 digits and a line feed

  // A file that could not be read (missing, a directory): the label with
  // nothing after it. An empty file was read, and has the digest of the
  // empty message, as any other file has its own.
  const std::string empty = dir.Write("empty.exe", {});
  const struct {
    std::string path, line, md5;
  } cases[] = {
      {dir.File("missing"), "文件 MD5 : ", ""},
      {dir.path(), "文件 MD5 : ", ""},
      {empty, ExpectedLine(empty), "D41D8CD98F00B204E9800998ECF8427E\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Load(c.path);
    ASSERT_TRUE(WaitUntil([&] { return Field(IDC_MD5) == c.line; })) << Field(IDC_MD5);
    EXPECT_EQ(dlg.m_pFile->Md5(), c.md5);
    Load(a);
    ASSERT_TRUE(WaitForDigest());
  }
}

TEST_F(MainDlgTest, QuickSuccessionOfLoadsLeavesTheLastFilesDigest) {
  std::vector<std::string> paths;
  for (int i = 0; i < 10; ++i) {
    // Files large enough that a digest is still running when the next load comes.
    std::vector<uint8_t> bytes = BuildPe(ThreeSectionSpec(PE_32));
    bytes.resize(4u << 20, static_cast<uint8_t>(i));
    paths.push_back(dir.Write("f" + std::to_string(i) + ".exe", bytes));
  }
  for (const std::string& p : paths) Load(p);
  ASSERT_TRUE(WaitForDigest());
  // Whatever was still queued from earlier loads is dropped, never shown.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(Field(IDC_MD5), ExpectedLine(paths.back()));
  EXPECT_EQ(dlg.m_pFile->Md5(), ExpectedDigest(paths.back()));
}

// While a large file is read the line tells how far, for the current load
// only: after the next load no progress of the old one shows.
TEST_F(MainDlgTest, ProgressOfTheCurrentDigestOnlyReachesTheMd5Line) {
  const std::string huge = dir.File("huge.bin");
  const int fd = ::open(huge.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, off_t{16} << 30), 0);  // 16 GiB, sparse: far longer than the waits below
  ::close(fd);
  Load(huge);
  ASSERT_TRUE(WaitUntil([&] { return IsProgress(Field(IDC_MD5)); })) << Field(IDC_MD5);
  const std::string line = Field(IDC_MD5);
  EXPECT_EQ(line.rfind("文件 MD5 : 计算中… ", 0), 0u) << line;
  EXPECT_TRUE(line.ends_with("%")) << line;
  const int percent = std::stoi(line.substr(std::string("文件 MD5 : 计算中… ").size()));
  EXPECT_GE(percent, 0);
  EXPECT_LT(percent, 100);

  // The next load: its own digest, then nothing of the old one's progress.
  const std::string small = dir.Write("a.exe", BuildPe(ThreeSectionSpec(PE_32)));
  Load(small);
  ASSERT_TRUE(WaitForDigest());
  for (int i = 0; i < 5; ++i) {
    QTest::qWait(100);
    EXPECT_EQ(Field(IDC_MD5), ExpectedLine(small));
  }
}

// The line's texts, and the room its field gives the MD5: whatever else does
// not fit gives way to "…", never the MD5.
TEST_F(MainDlgTest, Md5LineKeepsItsDigestVisible) {
  EXPECT_EQ(CMainDlg::DigestLine(DigestNews{45, {}}), "文件 MD5 : 计算中… 45%");
  EXPECT_EQ(CMainDlg::DigestLine(DigestNews{-1, {}}), "文件 MD5 : ");
  const std::string md5(32, 'A'), sha(64, 'B');
  EXPECT_EQ(CMainDlg::DigestLine(DigestNews{-1, {md5 + "\n", sha, {}}}), "文件 MD5 : " + md5 + "   SHA-256 : " + sha + "\n");
  // A file that is no longer the one that was loaded has no digest, and says so.
  EXPECT_EQ(CMainDlg::DigestLine(DigestNews{-1, {{}, {}, kFileChangedText}}),
            std::string("文件 MD5 : （") + kFileChangedText + "）");
  auto* field = qobject_cast<QLabel*>(dlg.m_infoPage.GetDlgItem(IDC_MD5)->GetSafeHwnd());
  ASSERT_NE(field, nullptr);
  const int md5Width = field->fontMetrics().horizontalAdvance(QString::fromStdString("文件 MD5 : " + std::string(32, 'D')));
  EXPECT_LE(md5Width, field->contentsRect().width());
  // On a wider window the field takes the extra width and shows more of the SHA-256.
  dlg.ShowWindow(SW_SHOW);
  const int before = field->width();
  dlg.GetSafeHwnd()->resize(dlg.GetSafeHwnd()->size() + QSize(200, 0));
  QCoreApplication::processEvents();
  EXPECT_EQ(field->width(), before + 200);
}

TEST_F(MainDlgTest, ClosingDuringTheDigestOfAHugeFileStopsItAndFreesTheLoader) {
  const std::string huge = dir.File("huge.bin");
  const int fd = ::open(huge.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, off_t{2} << 30), 0);  // 2 GiB, sparse
  ::close(fd);
  Load(huge);
  EXPECT_TRUE(dlg.DigestRunning());
  dlg.GetSafeHwnd()->close();  // WM_CLOSE: stops and joins the digest, then frees the loader
  EXPECT_FALSE(dlg.DigestRunning());
  EXPECT_EQ(dlg.m_pFile, nullptr);
  EXPECT_EQ(Field(IDC_MD5), "MD5:");
  FlushDeletes();
  EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);  // the window is gone
}

// A FIFO without a writer or an endless device is never digested: the digest
// ends at once with the empty text, and the next load and closing go on.
TEST_F(MainDlgTest, SpecialFilesNeverHoldTheWindow) {
  const std::string fifo = dir.File("pipe.exe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero")}) {
    Load(path);
    EXPECT_NE(dlg.GetDlgItemText(IDC_STATUS).find("读取文件失败"), std::string::npos) << dlg.GetDlgItemText(IDC_STATUS);
    ASSERT_TRUE(WaitForDigest()) << path;
    EXPECT_EQ(Field(IDC_MD5), "文件 MD5 : ");
  }
  dlg.GetSafeHwnd()->close();
  EXPECT_FALSE(dlg.DigestRunning());
  FlushDeletes();
  EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
}

TEST(MainDlgStartTest, FileNamedAtStartIsLoadedWhenTheWindowOpens) {
  TempDir dir;
  const std::string a = dir.Write("a.exe", BuildPe(ThreeSectionSpec(PE_32)));
  CWinApp app;
  CMainDlg dlg;
  app.m_pMainWnd = &dlg;
  dlg.m_strOpenAtStart = a;
  ASSERT_TRUE(dlg.Create(CMainDlg::IDD, nullptr));
  EXPECT_EQ(dlg.GetDlgItemText(IDC_PATH), a);
  EXPECT_EQ(dlg.GetDlgItemText(IDC_STATUS).rfind("PE 32 文件，", 0), 0u);
  EXPECT_EQ(dlg.m_infoPage.GetDlgItemText(IDC_SECTION_COUNT), "00000003");
  app.m_pMainWnd = nullptr;
}

}  // namespace
