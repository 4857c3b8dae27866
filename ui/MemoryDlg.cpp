#include "MemoryDlg.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <algorithm>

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
  m_list.SetExtendedStyle(m_list.GetExtendedStyle());  // the default style: no grid lines, no full-row selection
  m_list.AutoSizeColumns();
  const QIcon icon = ResourceIcon(IDI_APP);
  SetIcon(icon, TRUE);
  SetIcon(icon, FALSE);
  return TRUE;
}

void CMemoryDlg::PostNcDestroy() { delete this; }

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
  if (main && main->GetSafeHwnd()) size.setHeight(std::max(size.height(), main->GetSafeHwnd()->height()));
  if (const QScreen* screen = w->screen()) size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
  w->resize(size.expandedTo(w->minimumSize()));
}

CMemoryDlg* CMemoryDlg::ShowDump(std::string_view text) {
  auto* dlg = new CMemoryDlg;
  if (!dlg->Create(IDD, nullptr)) {
    delete dlg;
    return nullptr;
  }
  dlg->m_list.SetRows(text);
  dlg->FitToRows();
  // Beside the main window, clear of its ">>>" buttons; later ones a step lower.
  if (CWnd* main = AfxGetMainWnd())
    PlaceBeside(dlg->GetSafeHwnd(), main->GetSafeHwnd(), static_cast<int>(OpenWindows() % 8));
  dlg->ShowWindow(SW_SHOW);
  return dlg;
}
