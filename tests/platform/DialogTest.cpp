// Dialogs made from templates: controls by id, dialog units, data exchange and
// validation, modal and modeless lives, message maps, tabs and drops.
#include <QKeyEvent>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include "Controls.h"
#include "Dialog.h"
#include "Gdi.h"
#include "GuiTestSupport.h"
#include "Resources.h"
#include "Shell.h"
#include "WinApp.h"
#include "Widgets.h"

namespace {

// With base units 6 and 13, X is du*6/4 and Y is du*13/8, rounded half away from zero: 4 gives 6
// and 6.5→7, 273 gives 409.5→410 and 443.625→444, and -4 gives -6 and -6.5→-7.
TEST(DialogUnitsTest, ScalesByQuarterWidthAndEighthHeightRounded) {
  const DialogUnits u(6, 13);
  struct Case {
    int du, x, y;
  } cases[] = {{0, 0, 0}, {4, 6, 7}, {8, 12, 13}, {273, 410, 444}, {330, 495, 536}, {1, 2, 2}, {-4, -6, -7}};
  for (const Case& c : cases) {
    EXPECT_EQ(u.X(c.du), c.x) << c.du;
    EXPECT_EQ(u.Y(c.du), c.y) << c.du;
  }
  // Each side is scaled alone: 7*1.5=10.5→11, 24*13/8=39, 316*1.5=474, 192*13/8=312.
  EXPECT_EQ(u.Rect(7, 24, 316, 192), QRect(11, 39, 474, 312));
}

TEST(DialogUnitsTest, TemplateFontsKeepTheirBaseUnits) {
  // The families that stand for the template fonts have the base units of the
  // originals, so every template keeps its proportions.
  for (const char* family : {"WenQuanYi Zen Hei Sharp", "DejaVu Sans Condensed"})
    if (ResolveFontFamily(QStringLiteral("宋体")) != family && ResolveFontFamily("MS Sans Serif") != family)
      GTEST_SKIP() << family << " is not installed (fonts-wqy-zenhei, fonts-dejavu-extra)";
  EXPECT_EQ(DialogUnits(MakeFont(QStringLiteral("宋体"), 9)).BaseX(), 6);
  EXPECT_EQ(DialogUnits(MakeFont(QStringLiteral("宋体"), 9)).BaseY(), 12);
  EXPECT_EQ(DialogUnits(MakeFont(QStringLiteral("MS Sans Serif"), 8)).BaseX(), 6);
  EXPECT_EQ(DialogUnits(MakeFont(QStringLiteral("MS Sans Serif"), 8)).BaseY(), 13);
}

// A page made from template 129 inside a parent window.
class PageHost {
 public:
  // The CWnd wraps an existing widget, giving the page a parent object without making a dialog
  // from a template.
  PageHost() : host(new QWidget) { parent.SubclassWindow(host.get()); }
  // The destructor body runs before the members are destroyed, so the CWnd lets go of the widget
  // before the unique_ptr deletes it.
  ~PageHost() { parent.UnsubclassWindow(); }
  std::unique_ptr<QWidget> host;
  CWnd parent;
};

TEST(DialogTemplateTest, ChildPageHasEveryControlByIdWithItsTextAndPlace) {
  PageHost h;
  CDialog page;
  ASSERT_TRUE(page.Create(IDD_PEINFO, &h.parent));
  EXPECT_FALSE(page.IsWindowVisible());  // child templates are not visible until shown
  EXPECT_EQ(page.GetSafeHwnd()->parentWidget(), h.host.get());

  const DialogUnits& u = page.Units();
  const DialogTemplate* t = FindDialogTemplate(IDD_PEINFO);
  // The page takes the template's own size, 313 by 190 dialog units, at its origin.
  EXPECT_EQ(page.GetSafeHwnd()->geometry(), u.Rect(0, 0, 313, 190));
  int withId = 0;
  for (const ControlTemplate& c : t->controls) {
    // Controls with a negative id are labels and frames that GetDlgItem cannot reach; they are
    // checked by type below.
    if (c.id < 0) continue;
    ++withId;
    CWnd* item = page.GetDlgItem(c.id);
    ASSERT_NE(item, nullptr) << c.id;
    EXPECT_EQ(item->GetSafeHwnd()->geometry(), u.Rect(c.x, c.y, c.cx, c.cy)) << c.id;
    EXPECT_EQ(item->GetWindowText(), std::string(c.text)) << c.id;
  }
  EXPECT_EQ(withId, 26);  // twenty values, four buttons, the MD5 line and the signature line
  EXPECT_EQ(page.GetDlgItemText(IDC_MD5), "MD5:");
  EXPECT_NE(dynamic_cast<CButton*>(page.GetDlgItem(IDC_DUMP_DOS_HEADER)), nullptr);
  EXPECT_NE(dynamic_cast<CStatic*>(page.GetDlgItem(IDC_HEADER_SIZE)), nullptr);
  // An id that is not in the template gives null, not a stray object.
  EXPECT_EQ(page.GetDlgItem(4242), nullptr);

  // Labels and group boxes carry their texts too.
  QStringList labels;
  for (QLabel* l : page.GetSafeHwnd()->findChildren<QLabel*>()) labels << l->text();
  EXPECT_TRUE(labels.contains(QStringLiteral("拖拽文件或者点击按钮以打开文件。")));
  EXPECT_EQ(page.GetSafeHwnd()->findChildren<QGroupBox*>().size(), 3);

  page.SetDlgItemText(IDC_HEADER_SIZE, "00000040");
  EXPECT_EQ(page.GetDlgItemText(IDC_HEADER_SIZE), "00000040");
  page.ShowWindow(SW_SHOW);
  EXPECT_TRUE(page.GetSafeHwnd()->isVisibleTo(h.host.get()));
}

TEST(DialogTemplateTest, UnknownTemplateOrChildWithoutParentIsRefused) {
  CDialog none;
  EXPECT_FALSE(none.Create(4242, nullptr));
  // With no template to build from, DoModal reports -1 instead of a dialog result.
  EXPECT_EQ(none.DoModal(), -1);
  CDialog orphan;
  // A child template needs a parent, so Create fails when none is given.
  EXPECT_FALSE(orphan.Create(IDD_PEINFO, nullptr));
}

// The add-section template with its edits, check box and default button.
class ParamsDlg : public CDialog {
 public:
  ParamsDlg() : CDialog(IDD_ADDSECTION) {}
  std::string m_strName;
  std::string m_strSize;
  // An int, not a bool, because DDX_Check exchanges the check state as an int.
  int m_bBackup = 0;
  int clicks = 0;
  // Runs once the modal loop is going, so the test can act on the live dialog from inside DoModal.
  std::function<void(ParamsDlg&)> onShown;

 protected:
  // On OK the fields are read in this order and each DDV check follows its DDX_Text; a failed
  // check stops the exchange and keeps the dialog open.
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Text(pDX, IDC_NEW_SECTION_NAME, m_strName);
    DDV_MaxChars(pDX, m_strName, 8);
    DDX_Text(pDX, IDC_NEW_SECTION_SIZE, m_strSize);
    DDV_MaxChars(pDX, m_strSize, 8);
    DDX_Check(pDX, IDC_BACKUP, m_bBackup);
  }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // A zero-delay timer fires only after the dialog is shown and the modal loop runs; with the
    // window as context it is dropped if the window goes first.
    if (onShown) QTimer::singleShot(0, GetSafeHwnd(), [this] { onShown(*this); });
    return TRUE;
  }
  void OnCount() { ++clicks; }
  DECLARE_MESSAGE_MAP()
};

// The OK button of this template is sent to OnOK, so clicking it and pressing Enter both run the
// validated exchange.
BEGIN_MESSAGE_MAP(ParamsDlg, CDialog)
  ON_BN_CLICKED(IDC_ADD_SECTION_OK, &ParamsDlg::OnOK)
  ON_BN_CLICKED(IDC_BACKUP, &ParamsDlg::OnCount)
END_MESSAGE_MAP()

QLineEdit* Edit(CDialog& d, int id) { return dynamic_cast<QLineEdit*>(d.GetDlgItem(id)->GetSafeHwnd()); }

TEST(ModalDialogTest, EnterRunsTheDefaultButtonAndExchangesTheData) {
  ParamsDlg dlg;
  dlg.m_strName = "mobu";
  dlg.m_strSize = "00001000";
  dlg.onShown = [](ParamsDlg& d) {
    EXPECT_EQ(Edit(d, IDC_NEW_SECTION_NAME)->text(), "mobu");  // moved in by the first exchange
    Edit(d, IDC_NEW_SECTION_NAME)->clear();
    // DDV_MaxChars also limits typing, so only the first eight of the ten keys are taken.
    QTest::keyClicks(Edit(d, IDC_NEW_SECTION_NAME), "abcdefghij");  // the ninth character and later are refused
    EXPECT_EQ(Edit(d, IDC_NEW_SECTION_NAME)->text(), "abcdefgh");
    // The limit counts bytes of the code page: a Chinese character takes two.
    Edit(d, IDC_NEW_SECTION_SIZE)->clear();
    for (QChar ch : QString::fromUtf8("区段名称五")) {
      // The key code is 0 and only the text is set, so the edit inserts the character itself.
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(Edit(d, IDC_NEW_SECTION_SIZE), &press);
    }
    // At two bytes each, four characters fill the eight bytes and the fifth is refused.
    EXPECT_EQ(Edit(d, IDC_NEW_SECTION_SIZE)->text(), QString::fromUtf8("区段名称"));
    Edit(d, IDC_NEW_SECTION_SIZE)->setText("00001000");
    d.GetDlgItem(IDC_BACKUP)->GetSafeHwnd()->setFocus();
    // The click toggles the check box to 1 and counts once through OnCount.
    QTest::mouseClick(d.GetDlgItem(IDC_BACKUP)->GetSafeHwnd(), Qt::LeftButton);
    // Return in an edit runs the default button, which ends the dialog with IDOK after the
    // exchange.
    QTest::keyClick(Edit(d, IDC_NEW_SECTION_SIZE), Qt::Key_Return);
  };
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.m_strName, "abcdefgh");
  EXPECT_EQ(dlg.m_strSize, "00001000");
  EXPECT_EQ(dlg.m_bBackup, 1);
  EXPECT_EQ(dlg.clicks, 1);  // the check box's BN_CLICKED reached its handler
  // A modal dialog's window is gone once DoModal returns.
  EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
}

TEST(ModalDialogTest, EscapeAndCloseCancelWithoutExchange) {
  // The loop tries both ways out: the close box and the Escape key.
  for (bool useClose : {false, true}) {
    ParamsDlg dlg;
    dlg.m_strName = "keep";
    dlg.onShown = [useClose](ParamsDlg& d) {
      Edit(d, IDC_NEW_SECTION_NAME)->setText("changed");
      if (useClose) d.GetSafeHwnd()->close();
      else QTest::keyClick(Edit(d, IDC_NEW_SECTION_NAME), Qt::Key_Escape);
    };
    EXPECT_EQ(dlg.DoModal(), IDCANCEL) << useClose;
    // Cancelling skips the exchange, so the member keeps its value and the typed text is lost.
    EXPECT_EQ(dlg.m_strName, "keep") << useClose;
  }
}

TEST(ModalDialogTest, OverlongTextIsRefusedWithAMessageAndTheDialogStays) {
  std::vector<std::string> messages;
  SetMessageBoxHook([&](const std::string& m) { messages.push_back(m); });
  ParamsDlg dlg;
  dlg.onShown = [&](ParamsDlg& d) {
    // setText is not a keystroke and so bypasses the typing limit; only the DDV check at OK
    // catches the nine characters.
    Edit(d, IDC_NEW_SECTION_SIZE)->setText("123456789");  // set from code, past the typing limit
    QTest::mouseClick(d.GetDlgItem(IDC_ADD_SECTION_OK)->GetSafeHwnd(), Qt::LeftButton);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(d.GetSafeHwnd()->isVisible());  // still open
    Edit(d, IDC_NEW_SECTION_SIZE)->setText("1000");
    QTest::mouseClick(d.GetDlgItem(IDC_ADD_SECTION_OK)->GetSafeHwnd(), Qt::LeftButton);
  };
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.m_strSize, "1000");
  // Still one: the second OK passes validation and closes without another message.
  EXPECT_EQ(messages.size(), 1u);
  // The hook captures the local vector by reference, so it is cleared before the vector goes out
  // of scope.
  SetMessageBoxHook(nullptr);
}

// A self-deleting modeless window on template 139.
class SelfDeleting : public CDialog {
 public:
  explicit SelfDeleting(int* deleted) : CDialog(IDD_MEMORY), m_deleted(deleted) {}
  // The counter is the only way to see the deletion, since the object frees itself.
  ~SelfDeleting() override { ++*m_deleted; }

 protected:
  // Runs as the last step of window destruction, so after closing no pointer to the object may be
  // used.
  void PostNcDestroy() override { delete this; }

 private:
  // Borrowed; the counter must outlive every window that points at it.
  int* m_deleted;
};

class MainWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(main.Create(IDD_MAIN, nullptr));
    // Modeless dialogs created without a parent take this main window as their owner.
    app.m_pMainWnd = &main;
  }
  // Cleared so the app object holds no pointer to a window being torn down.
  void TearDown() override { app.m_pMainWnd = nullptr; }
  CWinApp app;
  CDialog main;
};

TEST_F(MainWindowFixture, ModelessWindowIsOwnedByTheMainWindowAndDeletesItselfWhenClosed) {
  int deleted = 0;
  auto* a = new SelfDeleting(&deleted);
  auto* b = new SelfDeleting(&deleted);
  auto* c = new SelfDeleting(&deleted);
  for (SelfDeleting* d : {a, b, c}) {
    // The parent is null here, yet the owner set in SetUp becomes the parent widget.
    ASSERT_TRUE(d->Create(IDD_MEMORY, nullptr));
    d->ShowWindow(SW_SHOW);
    EXPECT_TRUE(d->GetSafeHwnd()->isWindow());
    EXPECT_EQ(d->GetSafeHwnd()->parentWidget(), main.GetSafeHwnd());  // stays in front of its owner
    EXPECT_EQ(d->GetWindowText(), "查看内存");
  }
  QWidget* aw = a->GetSafeHwnd();
  aw->close();  // the close box
  QTest::keyClick(b->GetSafeHwnd(), Qt::Key_Escape);
  // Deletions are deferred, so the counter changes only after the posted deletes are delivered.
  FlushDeletes();
  EXPECT_EQ(deleted, 2);
  // The last one goes with its owner.
  main.DestroyWindow();
  FlushDeletes();
  EXPECT_EQ(deleted, 3);
}

class TabHost : public CDialog {
 public:
  TabHost() : CDialog(IDD_MAIN) {}
  CTabCtrl m_tab;
  std::vector<int> changes;
  std::vector<std::string> dropped;

 protected:
  // Binds the member to the template's tab control, so GetDlgItem(IDC_TAB) returns the member
  // itself.
  void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, IDC_TAB, m_tab); }
  void OnSelchangeTab(NMHDR* h, LRESULT* r) {
    EXPECT_EQ(h->idFrom, IDC_TAB);
    changes.push_back(m_tab.GetCurSel());
    *r = 0;
  }
  void OnDropFiles(HDROP hDrop) {
    std::string name;
    DragQueryFile(hDrop, 0, &name);
    dropped.push_back(name);
    // The index 0xFFFFFFFF asks for the number of files rather than a name.
    EXPECT_EQ(DragQueryFile(hDrop, 0xFFFFFFFF, nullptr), 2u);
    // Releases the drop handle once the files have been read.
    DragFinish(hDrop);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TabHost, CDialog)
  ON_NOTIFY(TCN_SELCHANGE, IDC_TAB, &TabHost::OnSelchangeTab)
  ON_WM_DROPFILES()
END_MESSAGE_MAP()

TEST(TabCtrlTest, UserSelectionNotifiesAndSetCurSelDoesNot) {
  TabHost host;
  ASSERT_TRUE(host.Create(IDD_MAIN, nullptr));
  for (int i = 0; i < 3; ++i) host.m_tab.InsertItem(i, "[" + std::to_string(i) + "]");
  EXPECT_EQ(host.m_tab.GetItemCount(), 3);
  EXPECT_EQ(host.m_tab.GetCurSel(), 0);
  EXPECT_EQ(host.GetDlgItem(IDC_TAB), &host.m_tab);  // the bound object stands for the control
  // Selecting from code sends no TCN_SELCHANGE.
  host.m_tab.SetCurSel(2);
  EXPECT_TRUE(host.changes.empty());
  QTabBar* bar = host.m_tab.View()->Bar();
  // A click on the tab sends the notification, and the handler sees the new selection.
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
  EXPECT_EQ(host.changes, std::vector<int>{1});
}

TEST(DropTest, FirstDroppedFileArrivesWithItsWholePath) {
  TabHost host;
  ASSERT_TRUE(host.Create(IDD_MAIN, nullptr));
  EXPECT_TRUE(host.GetSafeHwnd()->acceptDrops());
  // Over 300 characters, so a cut name would show up in the comparison.
  const std::string longPath = "/tmp/" + std::string(300, 'x') + "/file.exe";
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(longPath)), QUrl::fromLocalFile("/tmp/second.exe")});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(host.GetSafeHwnd(), &enter);
  // The drag must be accepted on entry or the drop itself would not arrive.
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(host.GetSafeHwnd(), &drop);
  EXPECT_EQ(host.dropped, std::vector<std::string>{longPath});
}

}  // namespace
