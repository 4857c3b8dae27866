#include "ResourcePage.h"

#include <QWidget>
#include <algorithm>
#include <string>

#include "Gdi.h"
#include "walk/IconFile.h"
#include "walk/ManifestText.h"
#include "MemoryDlg.h"
#include "ResourcePicture.h"
#include "text/HexDumpLines.h"
#include "text/ResourceFormText.h"
#include "VisibleText.h"
#include "text/ResourceText.h"
#include "text/VersionInfoText.h"
#include "walk/OutputBound.h"
#include "walk/VersionInfo.h"

BEGIN_MESSAGE_MAP(CResourcePage, CImagePage)
  ON_NOTIFY(TVN_SELCHANGED, IDC_RESOURCE_TREE, &CResourcePage::OnTreeSelChanged)
  ON_NOTIFY(LVN_ITEMCHANGED, IDC_RESOURCE_DATA_LIST, &CResourcePage::OnDataRowChanged)
  ON_NOTIFY(NM_CLICK, IDC_RESOURCE_DATA_LIST, &CResourcePage::OnDataRowChanged)
  ON_BN_CLICKED(IDC_DUMP_RESOURCE, &CResourcePage::OnDumpResource)
  ON_NOTIFY(NM_DBLCLK, IDC_RESOURCE_DATA_LIST, &CResourcePage::OnDblclkDataRow)
END_MESSAGE_MAP()

namespace {

// The text of a node in the tree: its label, and for an entry that is not
// followed, why.
std::string TreeText(const ResourceTree& tree, size_t index) {
  std::string text = ResourceLabel(tree, index);
  switch (tree.nodes[index].kind) {
    case ResourceNode::kRepeated:
      return text + " [重复 / Repeated]";
    case ResourceNode::kTooDeep:
      return text + " [过深 / Too deep]";
    case ResourceNode::kOutside:
      return text + " [文件之外 / Outside]";
    case ResourceNode::kDirectory:
    case ResourceNode::kData:
      break;
  }
  return text;
}

// The types whose leaves are drawn as pictures.
bool IsPictureType(uint32_t type) {
  return type == RT_CURSOR || type == RT_BITMAP || type == RT_ICON || type == RT_GROUP_CURSOR ||
         type == RT_GROUP_ICON;
}

}  // namespace

void CResourcePage::DoDataExchange(CDataExchange* pDX) {
  CImagePage::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_RESOURCE_TREE, m_tree);
  DDX_Control(pDX, IDC_RESOURCE_DATA_LIST, m_dataList);
  DDX_Control(pDX, IDC_VERSION_LIST, m_versionList);
  DDX_Control(pDX, IDC_MANIFEST_TEXT, m_manifest);
  DDX_Control(pDX, IDC_RESOURCE_PICTURE, m_picture);
}

BOOL CResourcePage::OnInitDialog() {
  CImagePage::OnInitDialog();
  m_dataList.SetColumns("Resource|RVA|Size|CodePage|FileOffset", {1, 2, 3, 4});
  m_dataList.SetExtendedStyle(m_dataList.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  m_dataList.AutoSizeColumns();
  m_versionList.SetColumns("Key|Value");
  m_versionList.SetExtendedStyle(m_versionList.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  m_versionList.AutoSizeColumns();
  // A manifest is read as it was written: lines in a fixed-pitch font.
  m_font.CreatePointFont(90, "Courier New");
  m_manifest.SetFont(&m_font);
  return TRUE;
}

void CResourcePage::Clear() {
  ShowContents(-1);
  m_rowNodes.clear();
  m_dataList.DeleteAllItems();
  m_tree.DeleteAllItems();
  m_treeItems.clear();
  m_resources = ResourceTree();
}

void CResourcePage::ShowResources(int kind, uint8_t* base, uint64_t size) {
  Clear();
  AttachImage(kind, base, size);
  m_resources = WalkResources(*this);
  // Parents come before their children in the walk's order, so every item's
  // parent is in the tree when it is added.
  m_treeItems.reserve(m_resources.nodes.size());
  m_tree.SetRedraw(FALSE);
  for (size_t i = 0; i < m_resources.nodes.size(); ++i) {
    const int32_t parent = m_resources.nodes[i].parent;
    const HTREEITEM item =
        m_tree.InsertItem(TreeText(m_resources, i), parent < 0 ? TVI_ROOT : m_treeItems[static_cast<size_t>(parent)]);
    m_tree.SetItemData(item, i);
    m_treeItems.push_back(item);
  }
  // A walk cut by the output bound says so in a last item of its own (it
  // stands for no node).
  if (m_resources.bound) {
    const HTREEITEM item = m_tree.InsertItem(std::string(kRowsNotWrittenText) + ": " + kOutputBoundText, TVI_ROOT);
    m_tree.SetItemData(item, m_resources.nodes.size());
  }
  m_tree.SetRedraw(TRUE);
}

void CResourcePage::ReleaseImage() {
  Clear();
  CImagePage::ReleaseImage();
}

BOOL CResourcePage::SelectResource(std::string_view path) {
  const std::optional<size_t> node = FindResource(m_resources, path);
  if (!node || *node >= m_treeItems.size()) return FALSE;
  return m_tree.SelectItem(m_treeItems[*node]);
}

void CResourcePage::OnTreeSelChanged(NMHDR*, LRESULT* pResult) {
  const HTREEITEM item = m_tree.GetSelectedItem();
  ShowDataRows(item ? static_cast<int64_t>(m_tree.GetItemData(item)) : -1);
  *pResult = 0;
}

void CResourcePage::ShowDataRows(int64_t node) {
  ShowContents(-1);
  m_rowNodes.clear();
  m_dataList.DeleteAllItems();
  if (node < 0 || static_cast<size_t>(node) >= m_resources.nodes.size()) return;
  m_rowNodes = ResourceLeaves(m_resources, static_cast<size_t>(node));
  m_dataList.SetRows(ResourceDataText(m_resources, m_rowNodes));
  m_rowNodes.resize(std::min(m_rowNodes.size(), static_cast<size_t>(m_dataList.GetItemCount())));
  // A single entry is the one to show.
  if (m_rowNodes.size() == 1) m_dataList.SetItemState(0, TRUE);
}

void CResourcePage::OnDataRowChanged(NMHDR*, LRESULT* pResult) {
  const int row = m_dataList.GetSelectedIndex();
  const int64_t node = row >= 0 && static_cast<size_t>(row) < m_rowNodes.size()
                           ? static_cast<int64_t>(m_rowNodes[static_cast<size_t>(row)])
                           : -1;
  if (node != m_nShownNode) ShowContents(node);
  *pResult = 0;
}

void CResourcePage::ShowContents(int64_t node) {
  m_nShownNode = -1;
  m_images.clear();
  m_versionList.DeleteAllItems();
  m_manifest.SetWindowText(std::string());
  m_picture.SetBitmap(QPixmap());
  SetDlgItemText(IDC_RESOURCE_CONTENT, std::string());
  for (CWnd* w : std::initializer_list<CWnd*>{&m_versionList, &m_manifest, &m_picture}) w->ShowWindow(SW_HIDE);
  if (node < 0 || static_cast<size_t>(node) >= m_resources.nodes.size()) return;
  const size_t index = static_cast<size_t>(node);
  const ResourceNode& leaf = m_resources.nodes[index];
  if (leaf.kind != ResourceNode::kData) return;
  m_nShownNode = node;

  const uint32_t type = m_resources.TypeIdOf(index);
  if (type == RT_VERSION) {
    const VersionInfo info = VersionInfoOf(*this, leaf.data);
    if (!info.present) {
      SetDlgItemText(IDC_RESOURCE_CONTENT, "无法读取版本信息");
      return;
    }
    m_versionList.SetRows(VersionInfoText(info));
    m_versionList.ShowWindow(SW_SHOW);
    return;
  }
  if (type == RT_MANIFEST) {
    ShowText(ManifestText(*this, leaf.data));
    return;
  }
  // String tables, menus, dialogs, accelerators and message tables: their
  // decoded rows, in the manifest's box.
  if (std::optional<std::string> text = ResourceFormText(*this, m_resources, index)) {
    ShowText(std::move(*text));
    return;
  }
  // Data of no known form (RC data, fonts, named types...): its first bytes
  // as a hex dump.
  if (!IsPictureType(type)) {
    ShowHexPreview(leaf.data);
    return;
  }
  const PictureFile file = PictureOf(*this, m_resources, index);
  if (file.bytes.empty()) return;
  ResourcePicture picture = ReadResourcePicture(file.bytes, file.extension);
  if (picture.images.empty()) {
    SetDlgItemText(IDC_RESOURCE_CONTENT, "无法读取此图像");
    return;
  }
  if (picture.count > static_cast<int>(picture.images.size()))
    SetDlgItemText(IDC_RESOURCE_CONTENT, "显示了 " + std::to_string(picture.images.size()) + " 个图像，共 " +
                                             std::to_string(picture.count) + " 个");
  const QWidget* w = m_picture.GetSafeHwnd();
  // In rows as wide as the preview, so that small images keep their crisp pixels.
  m_picture.SetBitmap(SideBySide(picture.images, w->font(), w->palette().color(QPalette::WindowText),
                                 w->contentsRect().width()));
  m_images = std::move(picture.images);
  m_picture.ShowWindow(SW_SHOW);
}

void CResourcePage::SayShownOf(uint64_t shown, uint64_t total) {
  SetDlgItemText(IDC_RESOURCE_CONTENT, "显示了前 " + std::to_string(shown) + " 字节，共 " + std::to_string(total) + " 字节");
}

void CResourcePage::ShowText(std::string text) {
  if (text.size() > kManifestShown) {
    // A manifest or a string table is a few kilobytes; megabytes of one
    // would hold the window for seconds. The beginning is shown, the whole
    // in the dump.
    size_t cut = kManifestShown;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // whole characters
    SayShownOf(cut, text.size());
    text.resize(cut);
  }
  m_manifest.SetWindowText(text);
  m_manifest.ShowWindow(SW_SHOW);
}

void CResourcePage::ShowHexPreview(const ResourceDataEntry& data) {
  const HexDumpLines dump = HexDumpLinesOf(ResourceDumpRows(*this, data), kHexShown);
  if (dump.total == 0) return;
  if (dump.shown < dump.total) SayShownOf(dump.shown, dump.total);
  // One character a byte, DEL in its own cell as the dump windows draw it.
  m_manifest.SetWindowText(DumpCharsText(dump.text).toStdString());
  m_manifest.ShowWindow(SW_SHOW);
}

void CResourcePage::OnDumpResource() {
  // The entry whose contents are shown; none, or no bytes in the file: no window.
  if (m_nShownNode < 0) return;
  const size_t node = static_cast<size_t>(m_nShownNode);
  const HexDumpRows rows = ResourceDumpRows(*this, m_resources.nodes[node].data);
  if (rows.Count() > 0) CMemoryDlg::ShowDump(rows, "资源 " + ResourcePath(m_resources, node));
}

void CResourcePage::OnDblclkDataRow(NMHDR*, LRESULT* pResult) {
  OpenSelectedInHexView();
  *pResult = 0;
}

BOOL CResourcePage::OpenSelectedInHexView() {
  const int row = m_dataList.GetSelectedIndex();
  if (row < 0 || static_cast<size_t>(row) >= m_rowNodes.size() || !HoldsPeImage() || !m_openHexView) return FALSE;
  const size_t node = m_rowNodes[static_cast<size_t>(row)];
  if (node >= m_resources.nodes.size() || m_resources.nodes[node].kind != ResourceNode::kData) return FALSE;
  const ResourceDataEntry& data = m_resources.nodes[node].data;
  if (data.fileOffset) m_openHexView(*data.fileOffset, std::string());
  else m_openHexView(0, "资源数据的 RVA " + Hex32(data.rva) + " 不在文件中");
  return TRUE;
}

BOOL CResourcePage::PreTranslateMessage(MSG* pMsg) {
  if (IsHexViewKey(pMsg, &m_dataList) && OpenSelectedInHexView()) return TRUE;
  return CImagePage::PreTranslateMessage(pMsg);
}
