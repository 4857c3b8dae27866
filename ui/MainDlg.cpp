#include "MainDlg.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <utility>

#include <QGuiApplication>
#include <QObject>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "Md5Worker.h"
#include "MemoryDlg.h"
#include "SelectableText.h"
#include "Widgets.h"

namespace {

// Files up to this size are read into memory by default (see m_nReadLimit).
constexpr uint64_t kReadIntoMemoryUpTo = CMappedFile::kReadWholeUpTo;

uint64_t DefaultReadLimit() {
  static const uint64_t limit = [] {
    const char* v = std::getenv("QUILLET_MAP_ABOVE");
    if (v == nullptr || *v == '\0') return kReadIntoMemoryUpTo;
    char* end = nullptr;
    const unsigned long long n = std::strtoull(v, &end, 10);
    return end != nullptr && *end == '\0' ? uint64_t{n} : kReadIntoMemoryUpTo;
  }();
  return limit;
}

}  // namespace

// Hands the digest's news from the worker thread to the user-interface
// thread: how far it has read, then its texts. The news waits here under a
// mutex, and the worker only asks Qt to start a zero-length timer of the
// user-interface thread, which then takes what waits. Nothing the worker
// built travels through Qt's queue, so the hand-off is ordered by a lock that
// every checker (ThreadSanitizer included) can see.
class DigestMailbox final : public QObject {
 public:
  using Deliver = std::function<void(uint64_t generation, const DigestNews& news)>;
  explicit DigestMailbox(Deliver deliver) : m_deliver(std::move(deliver)) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { DeliverPending(); });
  }

  // On the worker thread.
  void Post(uint64_t generation, DigestNews news) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_pending.emplace_back(generation, std::move(news));
    }
    QMetaObject::invokeMethod(&m_timer, "start", Qt::QueuedConnection);
  }

 private:
  // On the user-interface thread.
  void DeliverPending() {
    std::vector<std::pair<uint64_t, DigestNews>> pending;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      pending.swap(m_pending);
    }
    for (const auto& [generation, news] : pending) m_deliver(generation, news);
  }

  QTimer m_timer;
  std::mutex m_mutex;
  std::vector<std::pair<uint64_t, DigestNews>> m_pending;
  Deliver m_deliver;
};

BEGIN_MESSAGE_MAP(CMainDlg, CDialog)
  ON_NOTIFY(TCN_SELCHANGE, IDC_TAB, &CMainDlg::OnSelchangeTab)
  ON_WM_DROPFILES()
  ON_WM_CLOSE()
  ON_BN_CLICKED(IDC_OPEN, &CMainDlg::OnButtonOpen)
END_MESSAGE_MAP()

CMainDlg::CMainDlg(CWnd* pParent)
    : CDialog(IDD, pParent), m_hIcon(ResourceIcon(IDI_APP)), m_nReadLimit(DefaultReadLimit()), m_pDigestMailbox(std::make_unique<DigestMailbox>(
          [this](uint64_t generation, const DigestNews& news) { OnDigest(generation, news); })) {}

CMainDlg::~CMainDlg() {
  // The digest goes first: after this no text is posted, and none is delivered.
  StopDigest();
  m_pDigestMailbox.reset();
  if (m_pHexView) m_pHexView->m_onGone = nullptr;
  CloseHexView();
  if (m_pCodeView) m_pCodeView->m_onGone = nullptr;
  CloseCodeView();
}

void CMainDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_TAB, m_tab);
  DDX_Text(pDX, IDC_PATH, m_strPath);
  DDX_Text(pDX, IDC_STATUS, m_strStatus);
}

BOOL CMainDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);
  if (CWnd* path = GetDlgItem(IDC_PATH)) MakeTextSelectable(path->GetSafeHwnd());  // selected and copied

  // The tabs, in order, with their pages; a page is made from its own template.
  const std::pair<const char*, CDialog*> tabs[] = {
      {"[PE Info]", &m_infoPage}, {"[Section]", &m_sectionPage}, {"[Data Dic]", &m_dataDicPage},
      {"[Import]", &m_importPage}, {"[Export]", &m_exportPage}, {"[Resource]", &m_resourcePage},
      {"[Reloc]", &m_relocPage},   {"[Directory]", &m_directoryPage}, {"[关于]", &m_aboutPage},
  };
  m_pPages.clear();
  m_imagePages.clear();
  for (const auto& [text, page] : tabs) {
    m_tab.InsertItem(static_cast<int>(m_pPages.size()), text);
    page->Create(page->GetTemplateId(), &m_tab);
    m_pPages.push_back(page);
    if (auto* image = dynamic_cast<CImagePage*>(page)) m_imagePages.push_back(image);
  }
  // The header page takes every load first; the others share its section index.
  for (CImagePage* page : m_imagePages) page->ShareSectionIndexOf(&m_infoPage);
  m_dataDicPage.m_openDirectory = [this](int i) { OpenDirectory(i); };
  const auto openHexView = [this](uint64_t offset, const std::string& note) { OpenHexView(offset, note); };
  m_sectionPage.m_openHexView = openHexView;
  m_dataDicPage.m_openHexView = openHexView;
  m_resourcePage.m_openHexView = openHexView;
  m_relocPage.m_openHexView = openHexView;
  m_directoryPage.m_openHexView = openHexView;
  const auto openCodeView = [this](uint64_t rva) { OpenCodeView(rva); };
  m_directoryPage.m_openCodeView = openCodeView;
  m_exportPage.m_openCodeView = openCodeView;
  m_dataDicPage.m_openCodeView = openCodeView;
  m_sectionPage.m_reload = [this] {
    LoadFile();
    UpdateData(FALSE);
  };

  // Every page on one rectangle inside the tab control, below the tabs; the
  // tab control keeps them there as it grows.
  CRect rc;
  m_tab.GetClientRect(&rc);
  m_tab.AdjustRect(FALSE, &rc);
  for (CDialog* page : m_pPages) page->MoveWindow(rc, TRUE);

  m_pPages[0]->ShowWindow(SW_SHOW);
  for (size_t i = 1; i < m_pPages.size(); ++i) m_pPages[i]->ShowWindow(SW_HIDE);
  if (!SizeRestored()) FitTabTitles();

  m_pFile = std::make_unique<CPeFile>();
  m_nCurPage = 0;
  m_changeWatch.setInterval(250);
  QObject::connect(&m_changeWatch, &QTimer::timeout, GetSafeHwnd(), [this] { SayIfFileChanged(); });

  if (!m_strOpenAtStart.empty()) {
    m_strPath = m_strOpenAtStart;
    LoadFile();
    UpdateData(FALSE);
  }
  return TRUE;
}

BOOL CMainDlg::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message != WM_KEYDOWN) return CDialog::PreTranslateMessage(pMsg);
  if ((pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE) && !pMsg->modifiers) {
    // Enter presses a button that has the focus, but for OK; nothing else
    // takes Enter or Esc as "end the window".
    const auto* w = static_cast<const QWidget*>(pMsg->hwnd);
    const bool button = w && w->inherits("QPushButton") && ControlId(w) != IDOK;
    return pMsg->wParam == VK_RETURN && button ? FALSE : TRUE;
  }
  if (pMsg->wParam == 'Q' && pMsg->modifiers == MK_CONTROL) {
    SendClose();
    return TRUE;
  }
  if (OnShortcutKey(pMsg)) return TRUE;
  return CDialog::PreTranslateMessage(pMsg);
}

BOOL CMainDlg::OnShortcutKey(const MSG* pMsg) {
  const UINT mods = pMsg->modifiers;
  const uintptr_t key = pMsg->wParam;
  if (key == 'O' && mods == MK_CONTROL) {
    OnButtonOpen();
    return TRUE;
  }
  // Ctrl+H: the hex view, where it was left, else at the file's start (a
  // page with a row that has a file offset takes the key first).
  if (key == 'H' && mods == MK_CONTROL) {
    if (m_pHexView) m_pHexView->Present();
    else OpenHexView(0);
    return TRUE;
  }
  // Ctrl+E: the code view at the entry point.
  if (key == 'E' && mods == MK_CONTROL) {
    OpenCodeView();
    return TRUE;
  }
  // Ctrl+Tab and Ctrl+PgDn: the next tab; Ctrl+Shift+Tab and Ctrl+PgUp: the
  // one before; both wrap.
  if ((key == VK_TAB && mods == MK_CONTROL) || (key == VK_NEXT && mods == MK_CONTROL)) {
    StepTab(1);
    return TRUE;
  }
  if ((key == VK_TAB && mods == (MK_CONTROL | MK_SHIFT)) || (key == VK_PRIOR && mods == MK_CONTROL)) {
    StepTab(-1);
    return TRUE;
  }
  return FALSE;
}

void CMainDlg::FitTabTitles() {
  QWidget* w = GetSafeHwnd();
  const TabCtrlWidget* tab = m_tab.View();
  if (w == nullptr || tab == nullptr) return;
  // The window is at its template's size here: it widens by what the titles
  // need beyond the tab control, as far as the screen allows.
  const int lacking = tab->Bar()->sizeHint().width() - tab->width();
  if (lacking <= 0) return;
  int width = w->width() + lacking;
  if (const QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen()) {
    // The frame's share is not known before the window is shown: keep some room for it.
    width = std::min(width, screen->availableGeometry().width() - 16);
  }
  w->resize(std::max(width, w->minimumWidth()), w->height());
}

void CMainDlg::StepTab(int step) {
  const int count = static_cast<int>(m_pPages.size());
  if (count == 0) return;
  m_tab.SetCurSel(((m_nCurPage + step) % count + count) % count);
  LRESULT result = 0;
  OnSelchangeTab(nullptr, &result);
}

std::string CMainDlg::OpenDialogFilter() {
  return "PE files (*.exe *.dll *.sys *.ocx *.cpl *.scr *.efi *.drv *.mui);;All files (*)";
}

void CMainDlg::OnSelchangeTab(NMHDR*, LRESULT* pResult) {
  ShowPage(m_tab.GetCurSel());
  SayIfFileChanged();
  *pResult = 0;
}

void CMainDlg::SayIfFileChanged() {
  if (!m_pFile || !m_pFile->ChangedWhileRead()) return;
  m_changeWatch.stop();
  // What was shown stays as it was read; what is read from now on may be of
  // the new version, and what the file lost reads as zeros.
  m_strStatus = m_pFile->LoadStatus() + "文件在载入后被改动了，之后读到的部分可能来自新的内容（缺少的字节显示为 0），请重新载入。（" +
                kFileChangedText + "）";
  SetDlgItemText(IDC_STATUS, m_strStatus);
}

void CMainDlg::ShowPage(int i) {
  if (i < 0 || i >= static_cast<int>(m_pPages.size())) return;
  if (m_tab.GetCurSel() != i) m_tab.SetCurSel(i);
  // The directories page reads its parts, the sections page the entropy of
  // the sections, the first time they are seen for a load.
  if (m_pPages[static_cast<size_t>(i)] == &m_directoryPage) m_directoryPage.FillIfStale();
  if (m_pPages[static_cast<size_t>(i)] == &m_sectionPage) m_sectionPage.ShowEntropyIfStale();
  if (i == m_nCurPage) return;
  m_pPages[static_cast<size_t>(m_nCurPage)]->ShowWindow(SW_HIDE);
  m_nCurPage = i;
  m_pPages[static_cast<size_t>(m_nCurPage)]->ShowWindow(SW_SHOW);
}

void CMainDlg::OpenDirectory(int i) {
  auto tabOf = [this](CDialog* page) {
    return static_cast<int>(std::find(m_pPages.begin(), m_pPages.end(), page) - m_pPages.begin());
  };
  const auto directory = static_cast<DirectoryIndex>(i);
  switch (directory) {
    case DirectoryIndex::kExport: ShowPage(tabOf(&m_exportPage)); return;
    case DirectoryIndex::kImport:
    case DirectoryIndex::kIat: ShowPage(tabOf(&m_importPage)); return;  // the import address table belongs to the imports
    case DirectoryIndex::kResource: ShowPage(tabOf(&m_resourcePage)); return;
    case DirectoryIndex::kRelocation: ShowPage(tabOf(&m_relocPage)); return;
    default:
      // The directories page shows the other entries that lead to a part;
      // architecture, global pointer and reserved lead nowhere.
      if (!HasPartKind(directory)) return;
      ShowPage(tabOf(&m_directoryPage));
      m_directoryPage.SelectDirectory(i);
      return;
  }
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
  const std::string filter = OpenDialogFilter();
  CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter.c_str(), this);
  dlg.SetInitialDirOfFile(m_strPath);  // in the folder of the file shown, if any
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

  m_changeWatch.stop();
  // The dumps of the old file show its bytes in place: they go with it.
  CMemoryDlg::CloseAll();
  if (m_pHexView) m_pHexView->Release();
  if (m_pCodeView) m_pCodeView->Release();
  m_pFile->Close();
  m_pFile->SetReadLimit(m_nReadLimit);
  m_pFile->Load(m_strPath);
  m_strStatus = m_pFile->LoadStatus();  // a load that failed says why
  if (m_pFile->IsMappedFromFile()) m_changeWatch.start();

  const int kind = m_pFile->Kind();
  uint8_t* base = m_pFile->Base();
  const uint64_t size = m_pFile->FileSize();  // nothing past the end of the file is shown
  // A file read on demand is never read whole here: its entropy and its signature's
  // digest come from the digest worker's pass over it.
  const bool fromPass = m_pFile->IsMappedFromFile();
  m_measured.reset();
  m_pMeasures.reset();  // the worker that fed it has gone
  if (IsPeKind(kind)) {
    CPeParser parser;
    parser.Attach(kind, base, size);
    m_pMeasures = std::make_unique<ImageMeasures>(parser);
  }
  m_infoPage.ShowHeaders(kind, base, size, fromPass);
  m_sectionPage.m_bEntropyFromPass = fromPass;
  m_directoryPage.m_bFromPass = fromPass;
  m_sectionPage.m_pFile = m_pFile.get();
  for (CImagePage* page : m_imagePages) {
    // Pages that do not show this load empty their lists and let go of the
    // released image, so none of their commands can reach it.
    if (IsPeKind(kind)) page->ShowImage(kind, base, size);
    else page->ReleaseImage();
  }
  RepointHexView();
  RepointCodeView();
  StartDigest();
}

void CMainDlg::OpenHexView(uint64_t offset, const std::string& note) {
  if (!m_pFile || m_pFile->Base() == nullptr) return;
  if (m_pHexView == nullptr) {
    m_pHexView = CHexViewDlg::Make();
    if (m_pHexView == nullptr) return;
    m_pHexView->m_onGone = [this] { m_pHexView = nullptr; };
    m_pHexView->m_forget = [this](uint64_t from, uint64_t to) {
      if (m_pFile) m_pFile->Forget(from, to);
    };
    m_pHexView->m_openCodeView = [this](uint64_t at) { OpenCodeViewAtOffset(at); };
    m_pHexView->ShowFile(m_pFile->Kind(), m_pFile->Base(), m_pFile->FileSize(), m_pFile->Path(), m_pFile->Holes());
  }
  m_pHexView->GoToOffset(offset);
  if (!note.empty()) m_pHexView->Say(note);
  m_pHexView->Present();
}

void CMainDlg::RepointHexView() {
  if (m_pHexView == nullptr) return;
  if (m_pFile->Base() == nullptr) CloseHexView();
  else m_pHexView->ShowFile(m_pFile->Kind(), m_pFile->Base(), m_pFile->FileSize(), m_pFile->Path(), m_pFile->Holes());
}

void CMainDlg::CloseHexView() {
  if (m_pHexView == nullptr) return;
  CHexViewDlg* view = m_pHexView;
  view->Release();
  view->DestroyWindow();  // forgets it through m_onGone
  m_pHexView = nullptr;
}

CCodeViewDlg* CMainDlg::MakeCodeView() {
  if (!m_pFile || m_pFile->Base() == nullptr) return nullptr;
  if (m_pCodeView == nullptr) {
    m_pCodeView = CCodeViewDlg::Make();
    if (m_pCodeView == nullptr) return nullptr;
    m_pCodeView->m_onGone = [this] { m_pCodeView = nullptr; };
    m_pCodeView->m_openHexView = [this](uint64_t offset) { OpenHexView(offset); };
    m_pCodeView->ShowFile(m_pFile->Kind(), m_pFile->Base(), m_pFile->FileSize(), m_pFile->Path());
  }
  return m_pCodeView;
}

void CMainDlg::OpenCodeView(std::optional<uint64_t> rva) {
  CCodeViewDlg* view = MakeCodeView();
  if (view == nullptr) return;
  if (rva) view->GoToRva(*rva);
  else view->GoToEntry();
  view->Present();
}

void CMainDlg::OpenCodeViewAtOffset(uint64_t offset) {
  CCodeViewDlg* view = MakeCodeView();
  if (view == nullptr) return;
  view->GoToOffset(offset);
  view->Present();
}

void CMainDlg::RepointCodeView() {
  if (m_pCodeView == nullptr) return;
  if (m_pFile->Base() == nullptr) CloseCodeView();
  else {
    m_pCodeView->ShowFile(m_pFile->Kind(), m_pFile->Base(), m_pFile->FileSize(), m_pFile->Path());
    m_pCodeView->GoToEntry();
  }
}

void CMainDlg::CloseCodeView() {
  if (m_pCodeView == nullptr) return;
  CCodeViewDlg* view = m_pCodeView;
  view->Release();
  view->DestroyWindow();  // forgets it through m_onGone
  m_pCodeView = nullptr;
}

void CMainDlg::StartDigest() {
  const uint64_t generation = m_nLoadGeneration;
  DigestMailbox* mailbox = m_pDigestMailbox.get();
  // The worker reads a descriptor of its own of the file that was parsed, so
  // that the digest is of those bytes even if the path is given to another
  // file meanwhile, and a later Close cannot pull it from under the thread.
  // An empty file was read (all of nothing): its digest is that of the empty
  // message. A file that could not be read has none.
  const bool read = m_pFile->Kind() >= 0 || m_pFile->FailedStep() == LoadStep::kEmpty;
  const int fd = read && m_pFile->Descriptor() >= 0 ? ::fcntl(m_pFile->Descriptor(), F_DUPFD_CLOEXEC, 0) : -1;
  // On the worker thread: hand the news on, nothing more.
  // The worker reads exactly the file that was loaded (or says it changed),
  // and not its holes.
  m_pDigest = std::make_unique<Md5Worker>(
      fd, [mailbox, generation](FileDigestTexts texts) { mailbox->Post(generation, DigestNews{-1, std::move(texts)}); },
      [mailbox, generation](int percent) { mailbox->Post(generation, DigestNews{percent, {}}); },
      m_pFile->Identity(), m_pFile->Holes(), m_pMeasures ? m_pMeasures->Sinks() : std::vector<ByteSink*>());
}

void CMainDlg::StopDigest() { m_pDigest.reset(); }

bool CMainDlg::DigestRunning() const { return m_pDigest && !m_pDigest->Finished(); }

std::string CMainDlg::DigestLine(const DigestNews& news) {
  std::string line = "文件 MD5 : ";
  if (news.percent >= 0) return line + "计算中… " + std::to_string(news.percent) + "%";
  // Nothing could be read, or not the file that was loaded: no digest, and
  // why, when there is more to say than that it could not be opened.
  if (news.texts.md5.empty()) return news.texts.why.empty() ? line : line + "（" + news.texts.why + "）";
  // The MD5 text as it stands; its line feed ends the whole line, after the SHA-256.
  std::string md5 = news.texts.md5;
  const bool feed = !md5.empty() && md5.back() == '\n';
  if (feed) md5.pop_back();
  line += md5;
  if (!news.texts.sha256.empty()) line += "   SHA-256 : " + news.texts.sha256;
  if (feed) line += '\n';
  return line;
}

void CMainDlg::OnDigest(uint64_t generation, const DigestNews& news) {
  if (generation != m_nLoadGeneration || !m_pFile) return;
  if (news.percent < 0) m_pFile->SetMd5(news.texts.md5);
  m_infoPage.SetDlgItemText(IDC_MD5, DigestLine(news));
  // The pass could not read the file whole (it changed meanwhile): the pages
  // that waited for it read what they need from the view instead.
  if (news.percent < 0 && news.texts.md5.empty() && m_pFile->IsMappedFromFile()) {
    m_sectionPage.m_bEntropyFromPass = false;
    if (m_sectionPage.IsWindowVisible()) m_sectionPage.ShowEntropyIfStale();
    m_directoryPage.m_bFromPass = false;
    m_directoryPage.TakeMeasures(nullptr);
  }
  // The pass was whole: the image's measures are the file's too.
  if (news.percent < 0 && !news.texts.md5.empty() && m_pMeasures && !m_measured) {
    m_measured = m_pMeasures->Result();
    m_sectionPage.TakeMeasuredEntropy(m_measured->sections);
    if (m_pFile->IsMappedFromFile()) m_directoryPage.TakeMeasures(&*m_measured);
    if (m_pFile->IsMappedFromFile()) m_infoPage.ShowSignature(m_measured->authenticode);
  }
}

void CMainDlg::OnClose() {
  // A digest of a huge file stops between two blocks; then the loader goes.
  StopDigest();
  m_pMeasures.reset();
  m_changeWatch.stop();
  ++m_nLoadGeneration;
  m_infoPage.Detach();
  for (CImagePage* page : m_imagePages) page->Detach();
  m_sectionPage.m_pFile = nullptr;
  CMemoryDlg::CloseAll();
  CloseHexView();
  CloseCodeView();
  if (m_pFile) m_pFile->Close();
  m_pFile.reset();
  CDialog::DefaultClose();
}
