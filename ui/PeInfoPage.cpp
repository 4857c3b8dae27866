#include "PeInfoPage.h"

#include "HeaderDumps.h"
#include "HeaderFields.h"
#include "MemoryDlg.h"

BEGIN_MESSAGE_MAP(CPeInfoPage, CDialog)
  ON_BN_CLICKED(1050, &CPeInfoPage::OnDumpDosHeader)
  ON_BN_CLICKED(1001, &CPeInfoPage::OnDumpFileHeader)
  ON_BN_CLICKED(1002, &CPeInfoPage::OnDumpOptionalHeader)
  ON_BN_CLICKED(1003, &CPeInfoPage::OnDumpNtHeaders)
END_MESSAGE_MAP()

void CPeInfoPage::ClearFields() {
  for (int id : HeaderFieldIds()) SetDlgItemText(id, std::string());
}

void CPeInfoPage::ShowHeaders(int kind, uint8_t* base, uint64_t size) {
  ClearFields();
  CPeParser::Attach(kind, base, size);
  for (const HeaderField& f : HeaderFieldsOf(*this)) SetDlgItemText(f.id, f.value);
}

namespace {

// A dump opens only when its header exists for the page's kind.
void ShowArea(CPeParser& parser, HeaderArea area) {
  const std::string text = HeaderDumpText(parser, area);
  if (!text.empty()) CMemoryDlg::ShowDump(text);
}

}  // namespace

void CPeInfoPage::OnDumpDosHeader() { ShowArea(*this, HeaderArea::kDos); }
void CPeInfoPage::OnDumpFileHeader() { ShowArea(*this, HeaderArea::kFile); }
void CPeInfoPage::OnDumpOptionalHeader() { ShowArea(*this, HeaderArea::kOptional); }
void CPeInfoPage::OnDumpNtHeaders() { ShowArea(*this, HeaderArea::kNt); }
