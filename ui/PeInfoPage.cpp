#include "PeInfoPage.h"

#include <array>

#include "text/HeaderDumps.h"
#include "text/HeaderFields.h"
#include "MemoryDlg.h"
#include "SelectableText.h"
#include "trust/Signatures.h"

BEGIN_MESSAGE_MAP(CPeInfoPage, CDialog)
  ON_BN_CLICKED(IDC_DUMP_DOS_HEADER, &CPeInfoPage::OnDumpDosHeader)
  ON_BN_CLICKED(IDC_DUMP_FILE_HEADER, &CPeInfoPage::OnDumpFileHeader)
  ON_BN_CLICKED(IDC_DUMP_OPTIONAL_HEADER, &CPeInfoPage::OnDumpOptionalHeader)
  ON_BN_CLICKED(IDC_DUMP_NT_HEADERS, &CPeInfoPage::OnDumpNtHeaders)
END_MESSAGE_MAP()

namespace {

// The value control of each header field, in the order of HeaderFieldName.
constexpr std::array<int, 20> kFieldControls = {
    IDC_HEADER_SIZE, IDC_STUB_SIZE, IDC_DOS_CS, IDC_DOS_IP, IDC_DOS_SS, IDC_DOS_SP,
    IDC_SECTION_COUNT, IDC_TIME_DATE_STAMP, IDC_OPTIONAL_HEADER_SIZE, IDC_FILE_CHARACTERISTICS,
    IDC_SIZE_OF_CODE, IDC_ENTRY_POINT, IDC_SECTION_ALIGNMENT, IDC_SIZE_OF_IMAGE, IDC_IMAGE_BASE,
    IDC_FILE_ALIGNMENT, IDC_BASE_OF_CODE, IDC_SIZE_OF_HEADERS, IDC_CHECKSUM, IDC_BASE_OF_DATA,
};
static_assert(kFieldControls.size() == static_cast<size_t>(HeaderFieldName::kBaseOfData) + 1);

// The signature's verdict as the header page says it; "" for a file without
// a certificate table (most files have none, and a line on each would only
// say so). "有效": the file's digest matches the signed one and the signer's
// signature verifies with its certificate's key; no chain to a trusted root
// is claimed (the directories tab says what was and was not checked).
std::string SignatureLine(const CPeParser& parser, const AuthenticodeDigests* computed = nullptr) {
  if (!parser.HoldsPeImage()) return std::string();
  switch (ReadTrust(parser, computed).verdict) {
    case TrustFacts::kUnsigned: return std::string();
    case TrustFacts::kValid: return "数字签名 : 有效";
    case TrustFacts::kDigestMismatch: return "数字签名 : 摘要不符（签名后被改动）";
    case TrustFacts::kNoDigest: return "数字签名 : 无法计算文件摘要";
    case TrustFacts::kSignatureInvalid: return "数字签名 : 签名无效";
    case TrustFacts::kUndecodable: return "数字签名 : 无法解码";
  }
  return std::string();
}

int ControlOf(HeaderFieldName name) { return kFieldControls[static_cast<size_t>(name)]; }

// A dump opens only when its header exists for the page's kind.
// Its window is titled with the header's name.
void ShowArea(const CPeParser& parser, HeaderArea area, std::string_view name) {
  const HexDumpRows rows = HeaderDumpRows(parser, area);
  if (rows.Count() > 0) CMemoryDlg::ShowDump(rows, name);
}

}  // namespace

BOOL CPeInfoPage::OnInitDialog() {
  CDialog::OnInitDialog();
  for (int id : kFieldControls)
    if (CWnd* c = GetDlgItem(id)) MakeTextSelectable(c->GetSafeHwnd());
  for (int id : {IDC_MD5, IDC_SIGNATURE})
    if (CWnd* c = GetDlgItem(id)) MakeTextSelectable(c->GetSafeHwnd());
  return TRUE;
}

void CPeInfoPage::ClearFields() {
  for (int id : kFieldControls) SetDlgItemText(id, std::string());
}

void CPeInfoPage::ShowHeaders(int kind, uint8_t* base, uint64_t size, bool signatureLater) {
  ClearFields();
  CPeParser::Attach(kind, base, size);
  for (const HeaderField& f : HeaderFieldsOf(*this)) SetDlgItemText(ControlOf(f.name), f.value);
  SetDlgItemText(IDC_SIGNATURE, signatureLater ? std::string() : SignatureLine(*this));
}

void CPeInfoPage::ShowSignature(const AuthenticodeDigests& computed) {
  SetDlgItemText(IDC_SIGNATURE, SignatureLine(*this, &computed));
}

void CPeInfoPage::OnDumpDosHeader() { ShowArea(*this, HeaderArea::kDos, "DOS 头"); }
void CPeInfoPage::OnDumpFileHeader() { ShowArea(*this, HeaderArea::kFile, "文件头"); }
void CPeInfoPage::OnDumpOptionalHeader() { ShowArea(*this, HeaderArea::kOptional, "可选头"); }
void CPeInfoPage::OnDumpNtHeaders() { ShowArea(*this, HeaderArea::kNt, "NT 头"); }
