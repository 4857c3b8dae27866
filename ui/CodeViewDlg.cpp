/*
 * Hosts a CodeView in a modeless window and drives it, owning the parser, the names and the reader
 * the view decodes with, plus back and forward stacks of cursor RVAs. ShowFile replaces all of
 * these in order and hands the reader to the view. Every jump, whether by RVA, VA, entry point,
 * file offset or an instruction's target, goes through GoToRva, which pushes the previous cursor
 * onto the back stack. Search, copy and the handoff to a hex view start from the view's cursor,
 * and a message line reports each result. Keys arrive through Qt shortcuts, the view's callbacks
 * and PreTranslateMessage.
 */
#include "CodeViewDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QKeySequence>
#include <QLineEdit>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>

#include "CodeView.h"
#include "ViewInPicture.h"
#include "WinApp.h"
#include "format/PeFile.h"
#include "text/ByteSearch.h"
#include "text/TableText.h"

namespace {

std::string Hex(uint64_t v) { return CPeParser::Hex64(v); }

// Where the loader puts a file offset: the RVA whose bytes it is, checked
// by mapping it back (the headers, then each section's raw data).
std::optional<uint32_t> RvaOfOffset(const CPeParser& parser, uint64_t offset) {
  // An RVA counts only if it fits 32 bits and the parser maps it back to exactly this offset.
  auto maps = [&](uint64_t rva) { return rva <= UINT32_MAX && parser.RvaToOffset(rva) == offset; };
  // First tries the offset as an RVA directly, which is how the headers map.
  if (maps(offset)) return static_cast<uint32_t>(offset);
  for (int i = 0; i < parser.GetSectionCount(); ++i) {
    const IMAGE_SECTION_HEADER* h = parser.GetSectionHeader(i);
    const uint32_t raw = h->PointerToRawData;
    const uint32_t va = h->VirtualAddress;
    // The loader may round the raw start down; try it as it stands and so rounded.
    for (const uint64_t start : {uint64_t{raw}, uint64_t{raw} & ~uint64_t{0x1FF}}) {
      if (offset < start) continue;
      // The distance into the raw data, added to the section's VirtualAddress, gives the candidate
      // RVA.
      if (const uint64_t rva = uint64_t{va} + (offset - start); maps(rva)) return static_cast<uint32_t>(rva);
    }
  }
  return std::nullopt;
}

bool ContainsFolded(const std::string& line, const QString& what) {
  // Case is ignored, so a search for mov also matches MOV.
  return QString::fromStdString(line).contains(what, Qt::CaseInsensitive);
}

}  // namespace

BEGIN_MESSAGE_MAP(CCodeViewDlg, CDialog)
  ON_BN_CLICKED(IDC_CODE_GOTO_RVA, &CCodeViewDlg::OnGoToRva)
  ON_BN_CLICKED(IDC_CODE_GOTO_VA, &CCodeViewDlg::OnGoToVa)
  ON_BN_CLICKED(IDC_CODE_FIND_NEXT, &CCodeViewDlg::OnFindNext)
END_MESSAGE_MAP()

CCodeViewDlg::~CCodeViewDlg() = default;

CCodeViewDlg* CCodeViewDlg::Make() {
  // The window is created on the heap; after a failed Create the object is deleted and nullptr
  // returned, and afterwards the object deletes itself in PostNcDestroy.
  auto* dlg = new CCodeViewDlg;
  if (!dlg->Create(IDD, nullptr)) {
    delete dlg;
    return nullptr;
  }
  return dlg;
}

BOOL CCodeViewDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  const QIcon icon = ResourceIcon(IDI_APP);
  SetIcon(icon, TRUE);
  SetIcon(icon, FALSE);
  m_pView = MakeViewInPicture<CodeView>(*this, IDC_CODE_VIEW, m_font);
  // Without the view the window still opens, and every view-backed action returns early.
  if (m_pView == nullptr) return TRUE;
  m_pView->onCursorMoved = [this](uint32_t rva) { CursorMoved(rva); };
  m_pView->onActivated = [this](const CodeInstruction&) { Follow(); };
  m_pView->onCopy = [this] { Copy(); };
  m_pView->setFocus();

  QWidget* w = GetSafeHwnd();
  // F3 works anywhere in the window, including from the find box.
  auto* next = new QShortcut(QKeySequence(Qt::Key_F3), w);
  QObject::connect(next, &QShortcut::activated, w, [this] { FindNext(); });
  // Back and forward from anywhere in the window; Backspace in the view only
  // (the boxes edit with it).
  auto* back = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), w);
  QObject::connect(back, &QShortcut::activated, w, [this] { Back(); });
  auto* forward = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Right), w);
  QObject::connect(forward, &QShortcut::activated, w, [this] { Forward(); });
  m_pView->onBack = [this] { Back(); };
  m_pView->onForward = [this] { Forward(); };
  return TRUE;
}

void CCodeViewDlg::PostNcDestroy() {
  // The owner's callback runs before the object deletes itself; the pointer must not be used after
  // that.
  if (m_onGone) m_onGone();
  delete this;
}

void CCodeViewDlg::ShowFile(int kind, uint8_t* base, uint64_t size, const std::string& path) {
  // Release detaches the reader from the view before the reader and parser go, so the view never
  // keeps a dangling reader.
  Release();
  // A null base is attached with size zero.
  m_parser.Attach(kind, base, base ? size : 0);
  // The names are built from the parser, and the reader from both, so this order after Attach is
  // needed.
  m_names = std::make_unique<CodeNames>(m_parser);
  m_reader = std::make_unique<CodeReader>(m_parser, *m_names);
  // The base is 0 when the file is not a PE image, so a VA then equals the RVA.
  m_imageBase = m_parser.HoldsPeImage() ? m_parser.GetImageBase() : 0;
  m_strFileName = CPeFile::FileNameOf(path);
  SetWindowText("反汇编 — " + m_strFileName);
  Say(std::string());
  if (m_pView) m_pView->SetReader(m_reader.get());
  if (!m_parser.HoldsPeImage()) Say("不是 PE 文件，没有代码");
  else if (!m_reader->Decodes()) Say("机器类型 " + MachineName(m_reader->Machine()) + " 的代码不反汇编");
}

void CCodeViewDlg::Release() {
  // The view first, then reader, names and parser, the reverse of the order they were built in;
  // the history is cleared since its RVAs belong to the old file.
  if (m_pView) m_pView->Clear();
  m_reader.reset();
  m_names.reset();
  m_parser.Detach();
  m_back.clear();
  m_forward.clear();
  m_imageBase = 0;
}

void CCodeViewDlg::Present() {
  QWidget* w = GetSafeHwnd();
  if (w == nullptr) return;
  // On first showing the window gets at least its minimum width and at least the main window's
  // height.
  if (w->isHidden()) {
    if (CWnd* main = AfxGetMainWnd(); main && main->GetSafeHwnd()) {
      QWidget* m = main->GetSafeHwnd();
      w->resize(std::max(w->width(), w->minimumWidth()), std::max(w->height(), m->height()));
    }
    ShowWindow(SW_SHOW);
  } else {
    // An already shown window is only restored and raised.
    if (w->isMinimized()) w->showNormal();
    w->raise();
  }
  w->activateWindow();
}

void CCodeViewDlg::Say(const std::string& text) { SetDlgItemText(IDC_CODE_MESSAGE, text); }

std::string CCodeViewDlg::WhereText() const {
  if (m_pView == nullptr || m_reader == nullptr) return {};
  const auto [lo, hi] = m_pView->Extent();
  if (hi <= lo) return {};
  const uint32_t at = m_pView->Cursor();
  std::string text = "RVA " + Hex(at) + "  VA " + Hex(m_imageBase + at);
  const auto place = m_parser.Place(at);
  // An RVA in a section's zero-filled tail, beyond its raw data, has no file offset.
  if (place && place->offset < place->rawEnd) text += "  偏移 " + Hex(place->offset);
  else text += "  （不在文件中：零）";
  // A negative section index marks the headers.
  if (place && place->section >= 0)
    text += "  区段 " + DecodeCp936(CPeParser::SectionNameText(*m_parser.GetSectionHeader(place->section)));
  else if (place)
    text += "  头部";
  return text;
}

void CCodeViewDlg::CursorMoved(uint32_t) { SetDlgItemText(IDC_CODE_WHERE, WhereText()); }

bool CCodeViewDlg::Show(uint64_t rva) {
  // Moves the view without touching the history; each failure is reported on the message line.
  if (m_pView == nullptr || m_reader == nullptr) return false;
  if (!m_reader->Decodes()) {
    Say(m_parser.HoldsPeImage() ? "机器类型 " + MachineName(m_reader->Machine()) + " 的代码不反汇编" : "不是 PE 文件，没有代码");
    return false;
  }
  // The view keeps 32-bit RVAs, so a larger value is refused before the call.
  if (rva > UINT32_MAX || !m_pView->GoTo(static_cast<uint32_t>(rva))) {
    Say("RVA " + Hex(rva) + " 不在任何区段中（不在文件里）");
    return false;
  }
  Say(std::string());
  return true;
}

bool CCodeViewDlg::GoToRva(uint64_t rva) {
  // Only a view that already shows a section has a cursor worth remembering.
  const bool shown = m_pView && m_pView->Extent().second > m_pView->Extent().first;
  const uint32_t from = shown ? m_pView->Cursor() : 0;
  if (!Show(rva)) return false;
  // A jump to the current place records nothing; any other jump clears the forward history.
  if (shown && from != rva) {
    m_back.push_back(from);
    m_forward.clear();
  }
  return true;
}

bool CCodeViewDlg::GoToVa(uint64_t va) {
  // With base 0x400000, VA 0x401000 becomes RVA 0x1000; a VA below the base, or more than 32 bits
  // above it, is refused.
  if (va < m_imageBase || va - m_imageBase > UINT32_MAX) {
    Say("VA " + Hex(va) + " 不在映像中（映像基址 " + Hex(m_imageBase) + "）");
    return false;
  }
  return GoToRva(va - m_imageBase);
}

bool CCodeViewDlg::GoToEntry() {
  const void* optional = m_parser.HoldsPeImage() ? m_parser.GetOptionalHeader() : nullptr;
  if (optional == nullptr) {
    Say("不是 PE 文件，没有入口点");
    return false;
  }
  // AddressOfEntryPoint sits alike in both forms.
  const uint32_t entry = static_cast<const IMAGE_OPTIONAL_HEADER32*>(optional)->AddressOfEntryPoint;
  if (entry == 0) {
    Say("映像没有入口点（AddressOfEntryPoint 为 0）");
    return false;
  }
  if (!GoToRva(entry)) return false;
  Say("入口点 RVA " + Hex(entry));
  return true;
}

bool CCodeViewDlg::GoToOffset(uint64_t offset) {
  const std::optional<uint32_t> rva = m_parser.HoldsPeImage() ? RvaOfOffset(m_parser, offset) : std::nullopt;
  if (!rva) {
    Say("偏移 " + Hex(offset) + " 不在任何区段的数据中");
    return false;
  }
  if (!GoToRva(*rva)) return false;
  Say("偏移 " + Hex(offset) + " → RVA " + Hex(*rva));
  return true;
}

bool CCodeViewDlg::Follow() {
  if (m_pView == nullptr) return false;
  const std::optional<CodeInstruction> insn = m_pView->CursorInstruction();
  // Only an instruction with a target can be followed.
  if (!insn || !insn->target) {
    Say("此指令没有目标");
    return false;
  }
  if (!GoToRva(*insn->target)) return false;
  Say("→ " + Hex(m_imageBase + *insn->target) + (insn->targetName.empty() ? "" : "  " + DecodeCp936(insn->targetName)));
  return true;
}

bool CCodeViewDlg::Back() {
  if (m_back.empty() || m_pView == nullptr) return false;
  const uint32_t here = m_pView->Cursor();
  const uint32_t to = m_back.back();
  // The stacks change only after Show succeeds, so a failed jump leaves both histories as they
  // were.
  if (!Show(to)) return false;
  m_back.pop_back();
  m_forward.push_back(here);
  return true;
}

bool CCodeViewDlg::Forward() {
  if (m_forward.empty() || m_pView == nullptr) return false;
  const uint32_t here = m_pView->Cursor();
  const uint32_t to = m_forward.back();
  // Mirrors Back, with the stacks swapped.
  if (!Show(to)) return false;
  m_forward.pop_back();
  m_back.push_back(here);
  return true;
}

bool CCodeViewDlg::FindNext() {
  if (m_pView == nullptr) return false;
  // Surrounding spaces are trimmed, so a box holding only spaces counts as empty.
  const QString what = QString::fromStdString(GetDlgItemText(IDC_CODE_FIND_TEXT)).trimmed();
  if (what.isEmpty()) {
    Say("请输入要查找的文本");
    return false;
  }
  const auto [lo, hi] = m_pView->Extent();
  if (hi <= lo) {
    Say("未找到");
    return false;
  }
  // From the row after the cursor, batch by batch, to the section's end or the bound.
  std::vector<CodeInstruction> rows = m_pView->Rows(m_pView->Cursor(), 1);
  if (rows.empty()) {
    Say("未找到");
    return false;
  }
  uint64_t at = uint64_t{rows.front().rva} + rows.front().length;
  uint32_t last = rows.front().rva;  // the last row looked at
  // At most kFindBytes beyond the starting point, or the section's end when that is nearer.
  const uint64_t stop = std::min<uint64_t>(hi, at + kFindBytes);
  while (at < stop) {
    rows = m_pView->Rows(static_cast<uint32_t>(at), 4096);
    if (rows.empty()) break;
    for (const CodeInstruction& insn : rows) {
      if (insn.rva >= stop) break;
      // Each row is matched in its dump form with its decoded label appended.
      if (ContainsFolded(CodeView::Line(insn) + '\t' + (insn.label ? DecodeCp936(*insn.label) : std::string()), what)) {
        m_pView->SetCursor(insn.rva);
        Say("找到：VA " + Hex(insn.va));
        return true;
      }
      last = insn.rva;
    }
    // The next batch starts where the last decoded instruction ends.
    at = uint64_t{rows.back().rva} + rows.back().length;
  }
  // Reaching the section's end means nothing is left to search.
  if (at >= hi) {
    Say("未找到");
    return false;
  }
  // The bound is reached: the next search goes on from the last row looked at.
  m_pView->SetCursor(last);
  Say("未找到（查到 VA " + Hex(m_imageBase + at) + " 为止，再按 F3 从那里接着找）");
  return false;
}

void CCodeViewDlg::Copy() {
  if (m_pView == nullptr) return;
  const std::string text = m_pView->SelectedText();
  // An empty selection leaves the clipboard untouched.
  if (text.empty()) return;
  QApplication::clipboard()->setText(QString::fromStdString(text));
}

bool CCodeViewDlg::OpenHex() {
  if (m_pView == nullptr || !m_openHexView) return false;
  const uint32_t at = m_pView->Cursor();
  const std::optional<SectionIndex::Placement> place = m_parser.Place(at);
  // Refuses RVAs in a section's zero tail or past the mapped bytes, since they have no offset to
  // show.
  if (!place || place->offset >= place->rawEnd || place->offset >= m_parser.Bytes().size()) {
    Say("RVA " + Hex(at) + " 不在文件中（区段的零尾）");
    return false;
  }
  m_openHexView(place->offset);
  return true;
}

void CCodeViewDlg::OnGoToRva() {
  // Both go-to buttons read the same box; the button decides whether the number is an RVA or a VA.
  const auto value = ParseHexNumber(GetDlgItemText(IDC_CODE_GOTO_TEXT));
  if (!value) {
    Say("请输入十六进制数（可带 0x）");
    return;
  }
  // Focus moves to the view only after a successful jump, leaving the box ready for a correction
  // otherwise.
  if (GoToRva(*value) && m_pView) m_pView->setFocus();
}

void CCodeViewDlg::OnGoToVa() {
  const auto value = ParseHexNumber(GetDlgItemText(IDC_CODE_GOTO_TEXT));
  if (!value) {
    Say("请输入十六进制数（可带 0x）");
    return;
  }
  if (GoToVa(*value) && m_pView) m_pView->setFocus();
}

void CCodeViewDlg::FocusEdit(int id) {
  CWnd* edit = GetDlgItem(id);
  if (edit == nullptr || edit->GetSafeHwnd() == nullptr) return;
  edit->GetSafeHwnd()->setFocus(Qt::ShortcutFocusReason);
  // Selecting everything lets new typing replace the previous entry.
  if (auto* line = qobject_cast<QLineEdit*>(edit->GetSafeHwnd())) line->selectAll();
}

BOOL CCodeViewDlg::PreTranslateMessage(MSG* pMsg) {
  // Only key presses are examined here; everything else goes on as usual.
  if (pMsg->message != WM_KEYDOWN) return CDialog::PreTranslateMessage(pMsg);
  const UINT mods = pMsg->modifiers;
  const uintptr_t key = pMsg->wParam;
  // Escape alone or Ctrl+W closes the window.
  if ((key == VK_ESCAPE && mods == 0) || (key == 'W' && mods == MK_CONTROL)) {
    SendClose();
    return TRUE;
  }
  if (key == 'G' && mods == MK_CONTROL) {
    FocusEdit(IDC_CODE_GOTO_TEXT);
    return TRUE;
  }
  if (key == 'F' && mods == MK_CONTROL) {
    FocusEdit(IDC_CODE_FIND_TEXT);
    return TRUE;
  }
  if (key == 'H' && mods == MK_CONTROL) {
    OpenHex();
    return TRUE;
  }
  if (key == VK_RETURN) {
    CWnd* go = GetDlgItem(IDC_CODE_GOTO_TEXT);
    CWnd* find = GetDlgItem(IDC_CODE_FIND_TEXT);
    // Enter in the go-to box goes to the RVA (Shift+Enter: the VA); in the
    // find box it finds the next match.
    if (go && pMsg->hwnd == go->GetSafeHwnd()) {
      // Shift selects VA; any other Enter in this box takes the number as an RVA.
      mods & MK_SHIFT ? OnGoToVa() : OnGoToRva();
      return TRUE;
    }
    if (find && pMsg->hwnd == find->GetSafeHwnd()) {
      FindNext();
      return TRUE;
    }
  }
  // Enter outside the two boxes, and every other key, goes on as usual.
  return CDialog::PreTranslateMessage(pMsg);
}
