#include "ImportPage.h"

#include <algorithm>
#include <string>

#include "walk/ImportWalk.h"
#include "walk/OutputBound.h"

namespace {

// The row that ends a list the output bound cut.
const std::string kCutRow = std::string(kRowsNotWrittenText) + "," + kOutputBoundText + "|";

}  // namespace

BEGIN_MESSAGE_MAP(CImportPage, CImagePage)
  ON_NOTIFY(NM_CLICK, IDC_DESCRIPTOR_LIST, &CImportPage::OnClickDescriptor)
  ON_NOTIFY(LVN_ITEMCHANGED, IDC_DESCRIPTOR_LIST, &CImportPage::OnClickDescriptor)
  ON_WM_CLOSE()
END_MESSAGE_MAP()

void CImportPage::DoDataExchange(CDataExchange* pDX) {
  CImagePage::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_THUNK_LIST, m_thunkList);
  DDX_Control(pDX, IDC_DESCRIPTOR_LIST, m_descriptorList);
}

BOOL CImportPage::OnInitDialog() {
  CImagePage::OnInitDialog();
  m_descriptorList.SetColumns("Dll 名称|O_Thunk|TimeStamp|FowardChain|Name1|Thunk", {1, 2, 3, 4, 5});
  m_descriptorList.SetExtendedStyle(m_descriptorList.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  m_descriptorList.AutoSizeColumns();
  m_thunkList.SetColumns("ThunkRVA|ThunkValue|Hint|Func Name", {0, 1, 2});
  m_thunkList.SetExtendedStyle(m_thunkList.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  m_thunkList.AutoSizeColumns();
  m_thunkTexts.clear();
  return TRUE;
}

void CImportPage::ShowImports(int kind, uint8_t* base, uint64_t size) {
  m_descriptorList.DeleteAllItems();
  ShowThunks(-1);
  AttachImage(kind, base, size);
  // Names are escaped in table text, so row i is descriptor i; both lists
  // come from one walk of the descriptor table. A row never gets another
  // row's text: the set is cut to the rows shown.
  // A walk cut by the output bound says so in a last row of the descriptor's
  // entries and of the descriptors.
  const std::vector<ImportDescriptor> descriptors = ImportDescriptors(*this);
  const bool cut = !descriptors.empty() && descriptors.back().cut;
  m_descriptorList.SetRows(ImportDescriptorText(descriptors) + (cut ? kCutRow : ""));
  m_thunkTexts = ThunkTexts(descriptors);
  if (cut) m_thunkTexts.back() += kCutRow;
  m_thunkTexts.resize(std::min(m_thunkTexts.size(), static_cast<size_t>(m_descriptorList.GetItemCount())));
}

void CImportPage::ReleaseImage() {
  // The stored texts stay (as the page keeps them), but no row can show them.
  m_descriptorList.DeleteAllItems();
  ShowThunks(-1);
  CImagePage::ReleaseImage();
}

void CImportPage::ShowThunks(int row) {
  m_nThunkRow = row;
  m_thunkList.DeleteAllItems();
  if (row >= 0 && static_cast<size_t>(row) < m_thunkTexts.size()) m_thunkList.SetRows(m_thunkTexts[static_cast<size_t>(row)]);
}

void CImportPage::OnClickDescriptor(NMHDR*, LRESULT* pResult) {
  // The selection change before the click has shown the row already, unless
  // the click kept the selection as it was.
  const int row = m_descriptorList.GetSelectedIndex();
  if (row != m_nThunkRow) ShowThunks(row);
  *pResult = 0;
}


void CImportPage::OnClose() {
  std::vector<std::string>().swap(m_thunkTexts);
  // A page is not ended by WM_CLOSE: it only hides, and the main window can
  // show and fill it again.
  ShowWindow(SW_HIDE);
}
