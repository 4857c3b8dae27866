/*
 * Runs the hex window. It shows the loaded file's bytes in a HexView, moves the cursor to a file
 * offset or to an RVA translated by its own CPeParser, and searches for bytes in time slices
 * driven by a zero-interval QTimer. ShowFile and Release bracket each load, and both stop any
 * search first, because a ByteSearch reads the view's bytes in place. Find builds the pattern,
 * starts a ByteSearch and runs its first slice at once. SearchSlice then keeps running from the
 * timer until the search finds or ends, and hands m_forget the range it has passed.
 * PreTranslateMessage maps the window's keys onto these methods.
 */
#include "HexViewDlg.h"

#include "format/PeFile.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <vector>

#include "HexView.h"
#include "ViewInPicture.h"
#include "WinApp.h"

namespace {

// The places one step of a search looks at: a few milliseconds even where
// every page is read for the first time.
constexpr uint64_t kSlicePlaces = uint64_t{1} << 20;
// The time a search may hold the window before it lets events through.
constexpr int kSliceMilliseconds = 30;

std::string Hex(uint64_t v) { return CPeParser::Hex64(v); }

}  // namespace

BEGIN_MESSAGE_MAP(CHexViewDlg, CDialog)
  ON_BN_CLICKED(IDC_HEX_GOTO_OFFSET, &CHexViewDlg::OnGoToOffset)
  ON_BN_CLICKED(IDC_HEX_GOTO_RVA, &CHexViewDlg::OnGoToRva)
  ON_BN_CLICKED(IDC_HEX_FIND_NEXT, &CHexViewDlg::OnFindNext)
  ON_BN_CLICKED(IDC_HEX_FIND_PREV, &CHexViewDlg::OnFindPrev)
END_MESSAGE_MAP()

CHexViewDlg::~CHexViewDlg() { StopSearch(); }

// When Create fails, the object is deleted here. Otherwise the window owns itself until
// PostNcDestroy deletes it.
CHexViewDlg* CHexViewDlg::Make() {
  auto* dlg = new CHexViewDlg;
  if (!dlg->Create(IDD, nullptr)) {
    delete dlg;
    return nullptr;
  }
  return dlg;
}

BOOL CHexViewDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  const QIcon icon = ResourceIcon(IDI_APP);
  SetIcon(icon, TRUE);
  SetIcon(icon, FALSE);
  // The view fills the picture the template places (which grows with the window).
  m_pView = MakeViewInPicture<HexView>(*this, IDC_HEX_VIEW, m_font);
  // Without a view the dialog still opens, but with no shortcuts and no search timer; the other
  // methods check m_pView for null.
  if (m_pView == nullptr) return TRUE;
  m_pView->onCursorMoved = [this](uint64_t offset) { CursorMoved(offset); };
  m_pView->setFocus();

  // F3 has no virtual key of its own here: the window's shortcuts take it.
  QWidget* w = GetSafeHwnd();
  auto* next = new QShortcut(QKeySequence(Qt::Key_F3), w);
  QObject::connect(next, &QShortcut::activated, w, [this] { Find(true); });
  auto* prev = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), w);
  QObject::connect(prev, &QShortcut::activated, w, [this] { Find(false); });

  // With interval 0 the timer fires whenever the event loop is idle, so search slices alternate
  // with pending events.
  m_searchTimer.setInterval(0);
  QObject::connect(&m_searchTimer, &QTimer::timeout, w, [this] { SearchSlice(); });
  return TRUE;
}

// The search stops before the object goes. m_onGone lets the owner drop its pointer, and nothing
// may touch the object after delete this.
void CHexViewDlg::PostNcDestroy() {
  StopSearch();
  if (m_onGone) m_onGone();
  delete this;
}

void CHexViewDlg::ShowFile(int kind, uint8_t* base, uint64_t size, const std::string& path,
                           std::span<const std::pair<uint64_t, uint64_t>> zeros) {
  StopSearch();
  // Without a base the zero ranges are dropped and the parser is attached with size 0, so it holds
  // no bytes.
  m_zeros = base ? zeros : std::span<const std::pair<uint64_t, uint64_t>>();
  m_parser.Attach(kind, base, base ? size : 0);
  // The layout is rebuilt from the newly attached parser; WhereText names structures from it.
  m_layout = FileLayout(m_parser);
  m_strFileName = CPeFile::FileNameOf(path);
  SetWindowText("十六进制 — " + m_strFileName);
  Say(std::string());
  if (m_pView) m_pView->SetBytes(m_parser.Bytes().Clip(0, m_parser.Bytes().size()));
}

void CHexViewDlg::Release() {
  StopSearch();
  if (m_pView) m_pView->Clear();
  m_parser.Detach();
  m_zeros = {};
  m_layout = FileLayout();
}

void CHexViewDlg::Present() {
  QWidget* w = GetSafeHwnd();
  if (w == nullptr) return;
  if (w->isHidden()) {
    if (CWnd* main = AfxGetMainWnd(); main && main->GetSafeHwnd()) {
      // As tall as the main window, beside it when there is room.
      QWidget* m = main->GetSafeHwnd();
      w->resize(std::max(w->width(), w->minimumWidth()), std::max(w->height(), m->height()));
    }
    ShowWindow(SW_SHOW);
  } else {
    if (w->isMinimized()) w->showNormal();
    w->raise();
  }
  w->activateWindow();
}

void CHexViewDlg::Say(const std::string& text) { SetDlgItemText(IDC_HEX_MESSAGE, text); }

std::string CHexViewDlg::WhereText() const {
  if (m_pView == nullptr || m_pView->Bytes().empty()) return {};
  const uint64_t at = m_pView->Cursor();
  const uint64_t size = m_pView->Bytes().size();
  std::string text = "偏移 " + Hex(at) + " / " + Hex(size) + "  " + m_layout.Text(at);
  return text;
}

void CHexViewDlg::CursorMoved(uint64_t) { SetDlgItemText(IDC_HEX_WHERE, WhereText()); }

bool CHexViewDlg::GoToOffset(uint64_t offset) {
  if (m_pView == nullptr) return false;
  const uint64_t size = m_pView->Bytes().size();
  // Valid offsets are [0, size), so offset == size is refused too; in an empty file every offset,
  // 0 included, is refused.
  if (offset >= size) {
    Say("偏移 " + Hex(offset) + " 超出文件末尾（文件大小 " + Hex(size) + "）");
    return false;
  }
  Say(std::string());
  m_pView->SetCursor(offset);
  return true;
}

bool CHexViewDlg::GoToRva(uint64_t rva) {
  if (!m_parser.HoldsPeImage()) {
    Say("不是 PE 文件，没有 RVA");
    return false;
  }
  const auto offset = m_parser.RvaToOffset(rva);
  if (!offset) {
    Say("RVA " + Hex(rva) + " 不在任何区段中（不在文件里）");
    return false;
  }
  // An RVA the parser places can still lie past the bytes shown; GoToOffset then refuses and its
  // message stays.
  if (!GoToOffset(*offset)) return false;
  Say("RVA " + Hex(rva) + " → 偏移 " + Hex(*offset));
  return true;
}

void CHexViewDlg::OnGoToOffset() {
  const auto value = ParseHexNumber(GetDlgItemText(IDC_HEX_GOTO_TEXT));
  if (!value) {
    Say("请输入十六进制数（可带 0x）");
    return;
  }
  // Focus moves to the view only when the cursor moved, so a bad value stays in the box to be
  // corrected.
  if (GoToOffset(*value) && m_pView) m_pView->setFocus();
}

void CHexViewDlg::OnGoToRva() {
  const auto value = ParseHexNumber(GetDlgItemText(IDC_HEX_GOTO_TEXT));
  if (!value) {
    Say("请输入十六进制数（可带 0x）");
    return;
  }
  if (GoToRva(*value) && m_pView) m_pView->setFocus();
}

bool CHexViewDlg::Find(bool forward) {
  if (m_pView == nullptr) return false;
  // A search already running ends before the new one starts.
  StopSearch();
  const std::string text = GetDlgItemText(IDC_HEX_FIND_TEXT);
  const CWnd* asText = GetDlgItem(IDC_HEX_FIND_AS_TEXT);
  const CWnd* utf16 = GetDlgItem(IDC_HEX_FIND_UTF16);
  auto checked = [](const CWnd* c) {
    const auto* b = c ? qobject_cast<const QAbstractButton*>(c->GetSafeHwnd()) : nullptr;
    return b && b->isChecked();
  };
  std::optional<std::vector<uint8_t>> pattern;
  // The UTF-16 box wins over the text box when both are checked. Hex input is parsed by
  // ParseHexBytes, and an empty result means nothing to find.
  if (checked(utf16)) pattern = Utf16LeBytes(text);
  else if (checked(asText)) pattern = text.empty() ? std::nullopt : std::optional(std::vector<uint8_t>(text.begin(), text.end()));
  else pattern = ParseHexBytes(text);
  if (!pattern) {
    Say(checked(asText) || checked(utf16) ? "请输入要查找的文本" : "请输入十六进制字节，如 4D 5A 90");
    return false;
  }
  // Forward from the cursor, past a match the cursor is on; backward from
  // before the cursor.
  const uint64_t cursor = m_pView->Cursor();
  // With the cursor at 0x100 on a highlighted match, a forward search starts at 0x101, so the same
  // match is not found again. Without a highlight it starts at 0x100.
  const uint64_t from = forward ? cursor + (m_pView->HighlightLength() > 0 ? 1 : 0) : cursor;
  m_search = std::make_unique<ByteSearch>(m_pView->Bytes(), std::move(*pattern), from,
                                          forward ? ByteSearch::Direction::kForward : ByteSearch::Direction::kBackward);
  // The loader's known zero ranges are passed over, not scanned.
  m_search->SkipZeros(m_zeros);
  m_searchFrom = from;
  m_searchForward = forward;
  m_searchClock.start();
  SearchSlice();
  return true;
}

void CHexViewDlg::SearchSlice() {
  if (!m_search) return;
  QElapsedTimer clock;
  clock.start();
  ByteSearch::State state = ByteSearch::State::kRunning;
  // The loop always takes at least one step of up to kSlicePlaces places. It stops when the search
  // leaves kRunning or about 30 ms have passed.
  do {
    state = m_search->Step(kSlicePlaces);
  } while (state == ByteSearch::State::kRunning && clock.elapsed() < kSliceMilliseconds);
  // What the search has passed need not stay in memory.
  if (m_forget) {
    // Backward, done is clamped to the start so the range cannot wrap: from 0x500 with done 0x800
    // gives [0, 0x500).
    const uint64_t done = m_search->Done();
    if (m_searchForward) m_forget(m_searchFrom, m_searchFrom + done);
    else m_forget(m_searchFrom - std::min(done, m_searchFrom), m_searchFrom);
  }
  if (state == ByteSearch::State::kRunning) {
    // The floor of 1 avoids dividing by zero when Total is 0. Done 3 of 4 reads as 75%.
    const uint64_t total = std::max<uint64_t>(m_search->Total(), 1);
    Say("查找中… " + std::to_string(m_search->Done() * 100 / total) + "%");
    // The timer is started only once and repeats until stopped.
    if (!m_searchTimer.isActive()) m_searchTimer.start();
    return;
  }
  // Moving the search out leaves m_search null, so Searching() is false, while the local pointer
  // keeps it alive for Found.
  const std::unique_ptr<ByteSearch> done = std::move(m_search);
  m_searchTimer.stop();
  if (state == ByteSearch::State::kFound) {
    // The match is highlighted at its pattern length, which makes the next forward Find start one
    // past it.
    m_pView->SetCursor(done->Found(), done->PatternSize());
    Say("找到：偏移 " + Hex(done->Found()));
  } else {
    Say("未找到");
  }
}

// Called before the bytes change or go, so no slice can read released memory.
void CHexViewDlg::StopSearch() {
  m_searchTimer.stop();
  m_search.reset();
}

void CHexViewDlg::FocusEdit(int id) {
  CWnd* edit = GetDlgItem(id);
  if (edit == nullptr || edit->GetSafeHwnd() == nullptr) return;
  edit->GetSafeHwnd()->setFocus(Qt::ShortcutFocusReason);
  // All the text is selected, so typing replaces the old value.
  if (auto* line = qobject_cast<QLineEdit*>(edit->GetSafeHwnd())) line->selectAll();
}

BOOL CHexViewDlg::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message != WM_KEYDOWN) return CDialog::PreTranslateMessage(pMsg);
  const UINT mods = pMsg->modifiers;
  const uintptr_t key = pMsg->wParam;
  // Esc counts only without modifiers, and W only with Ctrl alone.
  if ((key == VK_ESCAPE && mods == 0) || (key == 'W' && mods == MK_CONTROL)) {
    SendClose();
    return TRUE;
  }
  if (key == 'G' && mods == MK_CONTROL) {
    FocusEdit(IDC_HEX_GOTO_TEXT);
    return TRUE;
  }
  if (key == 'F' && mods == MK_CONTROL) {
    FocusEdit(IDC_HEX_FIND_TEXT);
    return TRUE;
  }
  // Ctrl+D passes the cursor's file offset. Without the owner's callback the key falls through to
  // the dialog.
  if (key == 'D' && mods == MK_CONTROL && m_pView && m_openCodeView) {
    m_openCodeView(m_pView->Cursor());
    return TRUE;
  }
  if (key == VK_RETURN) {
    CWnd* go = GetDlgItem(IDC_HEX_GOTO_TEXT);
    CWnd* find = GetDlgItem(IDC_HEX_FIND_TEXT);
    // Enter in the go-to box goes to the offset (Shift+Enter: the RVA); in the
    // find box it finds the next match (Shift+Enter: the previous).
    if (go && pMsg->hwnd == go->GetSafeHwnd()) {
      // The Shift bit is tested alone, so Ctrl+Shift+Enter also takes the RVA. Enter in any other
      // control falls through to the dialog.
      mods & MK_SHIFT ? OnGoToRva() : OnGoToOffset();
      return TRUE;
    }
    if (find && pMsg->hwnd == find->GetSafeHwnd()) {
      Find(!(mods & MK_SHIFT));
      return TRUE;
    }
  }
  return CDialog::PreTranslateMessage(pMsg);
}
