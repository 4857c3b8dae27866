#include "MainDlg.h"

#include "ListCtrl.h"
#include "Md5Worker.h"
#include "Resources.h"
#include "UiPost.h"

BEGIN_MESSAGE_MAP(CMainDlg, CDialog)
  ON_NOTIFY(TCN_SELCHANGE, 1002, &CMainDlg::OnSelchangeTab)
  ON_WM_DROPFILES()
  ON_WM_CLOSE()
  ON_BN_CLICKED(1000, &CMainDlg::OnButtonOpen)
END_MESSAGE_MAP()

CMainDlg::CMainDlg(CWnd* pParent)
    : CDialog(IDD, pParent), m_hIcon(ResourceIcon(IDI_APP)), m_pPost(std::make_unique<CUiPost>()) {}

CMainDlg::~CMainDlg() {
  // The digest goes first: after this no text is posted, and none is delivered.
  StopDigest();
  m_pPost.reset();
}

void CMainDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, 1002, m_tab);
  DDX_Text(pDX, 1001, m_strPath);
  DDX_Text(pDX, 1003, m_strStatus);
}

BOOL CMainDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);

  static const char* const kTabs[] = {"[PE Info]", "[Section]", "[Data Dic]", "[Import]", "[Export]", "[关于]"};
  for (int i = 0; i < 6; ++i) m_tab.InsertItem(i, kTabs[i]);

  m_infoPage.Create(CPeInfoPage::IDD, &m_tab);
  m_sectionPage.Create(CSectionPage::IDD, &m_tab);
  m_dataDicPage.Create(CDataDicPage::IDD, &m_tab);
  m_importPage.Create(CImportPage::IDD, &m_tab);
  m_exportPage.Create(CExportPage::IDD, &m_tab);
  m_aboutPage.Create(CAboutPage::IDD, &m_tab);
  m_pPages = {&m_infoPage, &m_sectionPage, &m_dataDicPage, &m_importPage, &m_exportPage, &m_aboutPage};

  // Every page on one rectangle inside the tab control, below the tabs.
  CRect rc;
  m_tab.GetClientRect(&rc);
  for (CDialog* page : m_pPages)
    page->MoveWindow(rc.left + 2, rc.top + 20, (rc.right - 2) - (rc.left + 2), (rc.bottom - 2) - (rc.top + 20), TRUE);

  m_pPages[0]->ShowWindow(SW_SHOW);
  for (size_t i = 1; i < m_pPages.size(); ++i) m_pPages[i]->ShowWindow(SW_HIDE);

  m_pFile = std::make_unique<CPeFile>();
  m_nCurPage = 0;

  if (!m_strOpenAtStart.empty()) {
    m_strPath = m_strOpenAtStart;
    LoadFile();
    UpdateData(FALSE);
  }
  return TRUE;
}

void CMainDlg::OnSelchangeTab(NMHDR*, LRESULT* pResult) {
  const int sel = m_tab.GetCurSel();
  if (sel >= 0 && sel < static_cast<int>(m_pPages.size())) {
    m_pPages[static_cast<size_t>(m_nCurPage)]->ShowWindow(SW_HIDE);
    m_nCurPage = sel;
    m_pPages[static_cast<size_t>(m_nCurPage)]->ShowWindow(SW_SHOW);
  }
  *pResult = 0;
}

void CMainDlg::OnDropFiles(HDROP hDropInfo) {
  // Only the first file, with its whole path.
  std::string name;
  DragQueryFile(hDropInfo, 0xFFFFFFFFu, nullptr);
  DragQueryFile(hDropInfo, 0, &name);
  m_strPath = name;
  DragFinish(hDropInfo);
  LoadFile();
  UpdateData(FALSE);
}

void CMainDlg::OnButtonOpen() {
  CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, nullptr, nullptr);
  if (dlg.DoModal() != IDOK) return;
  m_strPath = dlg.GetPathName();
  LoadFile();
  UpdateData(FALSE);
}

void CMainDlg::LoadFile() {
  if (!m_pFile) return;  // the window is closing
  // The previous digest stops first; its text, if already posted, is dropped.
  StopDigest();
  ++m_nLoadGeneration;

  m_pFile->Close();
  m_pFile->Load(m_strPath);
  m_strStatus = m_pFile->LoadSummary();

  const int kind = m_pFile->m_nKind;
  uint8_t* base = m_pFile->m_pBase;
  const uint64_t size = m_pFile->m_dwSize;  // nothing past the end of the file is shown
  m_infoPage.ShowHeaders(kind, base, size);
  if (IsPeKind(kind)) {
    m_sectionPage.m_pFile = m_pFile.get();
    m_sectionPage.ShowSections(kind, base, size);
    m_dataDicPage.ShowDataDirectories(kind, base, size);
    m_importPage.ShowImports(kind, base, size);
    m_exportPage.ShowExports(kind, base, size);
  } else {
    // The five lists are emptied; the pages let go of the released image, so
    // none of their commands can reach it.
    const std::pair<CDialog*, int> lists[] = {
        {&m_sectionPage, 1020}, {&m_dataDicPage, 1021}, {&m_importPage, 1023}, {&m_importPage, 1024}, {&m_exportPage, 1030}};
    for (const auto& [page, id] : lists)
      if (auto* list = dynamic_cast<CListCtrl*>(page->GetDlgItem(id))) list->DeleteAllItems();
    m_sectionPage.CPeParser::Detach();
    m_dataDicPage.CPeParser::Detach();
    m_importPage.CPeParser::Detach();
    m_exportPage.CPeParser::Detach();
  }
  StartDigest();
}

void CMainDlg::StartDigest() {
  const uint64_t generation = m_nLoadGeneration;
  CUiPost* post = m_pPost.get();
  m_pDigest = std::make_unique<Md5Worker>(m_pFile->m_strPath, [this, post, generation](std::string text) {
    // On the worker thread: hand the text on, nothing more.
    post->Post([this, generation, text = std::move(text)] { OnDigest(generation, text); });
  });
}

void CMainDlg::StopDigest() { m_pDigest.reset(); }

bool CMainDlg::DigestRunning() const { return m_pDigest && !m_pDigest->Finished(); }

void CMainDlg::OnDigest(uint64_t generation, const std::string& text) {
  if (generation != m_nLoadGeneration || !m_pFile) return;
  m_pFile->m_strMd5 = text;
  m_infoPage.SetDlgItemText(1019, "文件 MD5 : " + text);
}

void CMainDlg::OnClose() {
  // A digest of a huge file stops between two blocks; then the loader goes.
  StopDigest();
  ++m_nLoadGeneration;
  for (CPeParser* page : std::initializer_list<CPeParser*>{&m_infoPage, &m_sectionPage, &m_dataDicPage, &m_importPage,
                                                           &m_exportPage})
    page->Detach();
  m_sectionPage.m_pFile = nullptr;
  if (m_pFile) m_pFile->Close();
  m_pFile.reset();
  CDialog::DefaultClose();
}
