#include "ExportPage.h"

#include <array>

#include "format/PeParser.h"
#include "text/ByteSearch.h"
#include "text/ExportDirectoryFields.h"
#include "text/ExportFunctionsText.h"
#include "walk/ExportWalk.h"
#include "walk/OutputBound.h"

namespace {

// The value control of each export directory field, in the order of
// ExportDirectoryFieldName.
constexpr std::array<int, 9> kFieldControls = {
    IDC_EXPORT_CHARACTERISTICS, IDC_EXPORT_TIME_DATE_STAMP, IDC_EXPORT_NAME,
    IDC_EXPORT_BASE,            IDC_EXPORT_FUNCTION_COUNT,  IDC_EXPORT_NAME_COUNT,
    IDC_EXPORT_FUNCTIONS,       IDC_EXPORT_NAMES,           IDC_EXPORT_NAME_ORDINALS,
};
static_assert(kFieldControls.size() == static_cast<size_t>(ExportDirectoryFieldName::kAddressOfNameOrdinals) + 1);

}  // namespace

void CExportPage::DoDataExchange(CDataExchange* pDX) {
  CImagePage::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_EXPORT_LIST, m_list);
}

BOOL CExportPage::OnInitDialog() {
  CImagePage::OnInitDialog();
  m_list.SetColumns("Ordinal|RAV|Function Name|Function RVA|Forwarder", {0, 1, 3});
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  m_list.AutoSizeColumns();
  return TRUE;
}

void CExportPage::ShowExports(int kind, uint8_t* base, uint64_t size) {
  m_list.DeleteAllItems();
  for (int id : kFieldControls) SetDlgItemText(id, std::string());
  AttachImage(kind, base, size);
  const std::vector<ExportDirectoryField> fields = ExportDirectoryFieldsOf(*this);
  if (fields.empty()) return;  // no export directory: the page stays empty
  for (const ExportDirectoryField& f : fields) SetDlgItemText(kFieldControls[static_cast<size_t>(f.name)], f.value);
  // Every function, named or exported by ordinal alone, with its RVA and
  // what a forwarder forwards to.
  const std::optional<ExportTable> table = Exports(*this);
  // A walk cut by the output bound says so in a last row.
  if (table)
    m_list.SetRows(ExportFunctionsText(*table) +
                   (table->cut ? std::string(kRowsNotWrittenText) + "," + kOutputBoundText + "|" : ""));
}

BOOL CExportPage::OpenSelectedInCodeView() {
  const int row = m_list.GetSelectedIndex();
  if (row < 0 || !HoldsPeImage() || !m_openCodeView) return FALSE;
  // The function's RVA as the row shows it; a forwarder has none here.
  if (!m_list.GetItemText(row, 4).empty()) return FALSE;
  const std::optional<uint64_t> rva = ParseHexNumber(m_list.GetItemText(row, 3));
  if (!rva || *rva == 0) return FALSE;
  m_openCodeView(*rva);
  return TRUE;
}

BOOL CExportPage::PreTranslateMessage(MSG* pMsg) {
  if (IsCodeViewKey(pMsg) && OpenSelectedInCodeView()) return TRUE;
  return CImagePage::PreTranslateMessage(pMsg);
}

void CExportPage::ReleaseImage() {
  m_list.DeleteAllItems();
  CImagePage::ReleaseImage();
}
