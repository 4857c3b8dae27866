#include "MemoryDlg.h"

#include <QApplication>
#include <QHeaderView>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <limits>

#include "ListView.h"
#include "MainDlg.h"
#include "VisibleText.h"
#include "WinApp.h"
#include "WindowPlacement.h"

namespace {

// The memory view windows on screen.
size_t OpenWindows() {
  size_t n = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (dynamic_cast<CMemoryDlg*>(CWnd::FromHandlePermanent(w)) && !w->isHidden()) ++n;
  return n;
}

// The name of the file the main window has loaded, without its folder; empty
// when none is.
std::string LoadedFileName() {
  const auto* main = dynamic_cast<CMainDlg*>(AfxGetMainWnd());
  if (main == nullptr || !main->m_pFile) return {};
  return CPeFile::FileNameOf(main->m_pFile->Path());
}

}  // namespace

void CMemoryDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_DUMP_LIST, m_list);
}

BOOL CMemoryDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_font.CreatePointFont(90, "Courier New");
  m_list.SetFont(&m_font);
  m_list.SetColumns(kColumns, {0});
  // The characters: one a byte, as they stand (DEL too), never spelled out as names are.
  m_list.View()->Model()->SetDumpColumn(2, true);
  m_list.View()->horizontalHeader()->setSectionsClickable(false);  // rows stay in address order
  m_list.SetExtendedStyle(m_list.GetExtendedStyle());  // the default style: no grid lines, no full-row selection
  m_list.AutoSizeColumns();
  const QIcon icon = ResourceIcon(IDI_APP);
  SetIcon(icon, TRUE);
  SetIcon(icon, FALSE);
  return TRUE;
}

void CMemoryDlg::PostNcDestroy() { delete this; }

BOOL CMemoryDlg::PreTranslateMessage(MSG* pMsg) {
  // Ctrl+W closes the window, as Esc does.
  if (pMsg->message == WM_KEYDOWN && pMsg->wParam == 'W' && pMsg->modifiers == MK_CONTROL) {
    OnCancel();
    return TRUE;
  }
  return CDialog::PreTranslateMessage(pMsg);
}

void CMemoryDlg::FitToRows() {
  QWidget* w = GetSafeHwnd();
  CWnd* main = AfxGetMainWnd();
  if (w == nullptr) return;
  CRect list, client;
  m_list.GetWindowRect(&list);
  GetClientRect(&client);
  int rows = 0;
  for (int c = 0; c < m_list.GetColumnCount(); ++c) rows += m_list.GetColumnWidth(c);
  // The list's frame and scroll bar, and the dialog's margins, as they are now.
  const int chrome = list.Width() - m_list.GetSafeHwnd()->contentsRect().width() +
                     w->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + client.Width() - list.Width();
  QSize size(std::max(w->width(), rows + chrome), w->height());
  const QWidget* mainWindow = main ? main->GetSafeHwnd() : nullptr;
  const QScreen* screen = w->screen();
  if (mainWindow && (mainWindow->isMaximized() || mainWindow->isFullScreen()) && screen) {
    // Over a window that fills the screen: half its height, so that later
    // dumps have room to cascade.
    size.setHeight(std::max(size.height(), screen->availableGeometry().height() / 2));
  } else if (mainWindow) {
    size.setHeight(std::max(size.height(), mainWindow->height()));
  }
  if (screen) size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
  w->resize(size.expandedTo(w->minimumSize()));
}

CMemoryDlg* CMemoryDlg::Make(std::string_view area) {
  auto* dlg = new CMemoryDlg;
  if (!dlg->Create(IDD, nullptr)) {
    delete dlg;
    return nullptr;
  }
  if (!area.empty()) {
    dlg->m_area = area;
    const std::string file = LoadedFileName();
    QString title = VisibleText(area);
    if (!file.empty()) title += QStringLiteral(" — ") + VisibleText(file);
    dlg->GetSafeHwnd()->setWindowTitle(title);
  }
  return dlg;
}

CMemoryDlg* CMemoryDlg::FindArea(std::string_view area) {
  if (area.empty()) return nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* dlg = dynamic_cast<CMemoryDlg*>(CWnd::FromHandlePermanent(w));
    if (dlg != nullptr && !w->isHidden() && dlg->m_area == area) return dlg;
  }
  return nullptr;
}

void CMemoryDlg::Present() {
  FitToRows();
  // Beside the main window, clear of its ">>>" buttons; later ones a step lower.
  if (CWnd* main = AfxGetMainWnd()) PlaceBeside(GetSafeHwnd(), main->GetSafeHwnd(), static_cast<int>(OpenWindows() % 8));
  ShowWindow(SW_SHOW);
}

CMemoryDlg* CMemoryDlg::ShowDump(std::string_view text) {
  CMemoryDlg* dlg = Make();
  if (dlg == nullptr) return nullptr;
  dlg->m_list.SetRows(text);
  dlg->Present();
  return dlg;
}

namespace {

// As many rows as a list holds (2^31 - 1 rows of 16 bytes: 32 GiB).
std::span<const uint8_t> ListableBytes(std::span<const uint8_t> bytes, uint64_t start) {
  const uint64_t most = uint64_t(std::numeric_limits<int>::max()) * 16 - start % 16;
  return bytes.first(static_cast<size_t>(std::min<uint64_t>(bytes.size(), most)));
}

}  // namespace

void CMemoryDlg::ShowRows() {
  const HexDumpRows* rows = &m_rows;
  m_list.View()->Model()->SetRowSource(static_cast<int>(rows->Count()), [rows](int r) {
    std::array<std::string, 3> cells = rows->Cells(static_cast<uint64_t>(r));
    return std::vector<std::string>{std::move(cells[0]), std::move(cells[1]), std::move(cells[2])};
  });
  m_list.AutoSizeColumns();
  Present();
}

CMemoryDlg* CMemoryDlg::ShowDump(std::span<const uint8_t> bytes, uint64_t start) {
  CMemoryDlg* dlg = Make();
  if (dlg == nullptr) return nullptr;
  const std::span<const uint8_t> shown = ListableBytes(bytes, start);
  dlg->m_bytes.assign(shown.begin(), shown.end());
  dlg->m_rows = HexDumpRows(dlg->m_bytes, start);
  dlg->ShowRows();
  return dlg;
}

CMemoryDlg* CMemoryDlg::ShowDump(const HexDumpRows& rows) { return ShowDump(rows, {}); }

CMemoryDlg* CMemoryDlg::ShowDump(const HexDumpRows& rows, std::string_view area) {
  // The dumps of the file before closed when this one loaded: an open window
  // of the area shows this file's bytes.
  if (CMemoryDlg* open = FindArea(area)) return open->Raise();
  CMemoryDlg* dlg = Make(area);
  if (dlg == nullptr) return nullptr;
  dlg->m_rows = HexDumpRows(ListableBytes(rows.Bytes(), rows.Start()), rows.Start());
  dlg->ShowRows();
  return dlg;
}

CMemoryDlg* CMemoryDlg::Raise() {
  QWidget* w = GetSafeHwnd();
  if (w->isMinimized()) w->showNormal();
  w->raise();
  w->activateWindow();
  return this;
}

void CMemoryDlg::CloseAll() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* dlg = dynamic_cast<CMemoryDlg*>(CWnd::FromHandlePermanent(w));
    if (dlg == nullptr) continue;
    // Its rows go now, not when the window is deleted: nothing reads the
    // bytes after this.
    dlg->m_list.View()->Model()->Clear();
    dlg->m_rows = HexDumpRows();
    dlg->DestroyWindow();
  }
}
