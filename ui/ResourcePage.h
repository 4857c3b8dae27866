// CResourcePage: the "[Resource]" tab (template 141). A tree of the resource
// directory (type, name or id, language); the data entries at or below the
// selected node; and the contents of the selected data entry: a version
// record as key/value pairs; a manifest, string table, menu, dialog,
// accelerator table or message table as text; an icon, cursor or bitmap as a
// picture; other data as a hex dump of its beginning. ">>>" opens the
// entry's bytes as a hex dump. Entries that lead back up the tree, below the
// language level or out of the file are shown as such and not followed.
#pragma once

#include <QImage>
#include <cstdint>
#include <functional>
#include <string>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Controls.h"
#include "Gdi.h"
#include "ImagePage.h"
#include "MyListCtrl.h"
#include "Resources.h"
#include "walk/ResourceWalk.h"
#include "TreeCtrl.h"

class CResourcePage : public CImagePage {
 public:
  CResourcePage() : CImagePage(IDD) {}
  enum { IDD = IDD_RESOURCE };

  // Shows the resources of a PE32 or PE64 load (kind 2 or 3) with its mapping
  // size; without a resource directory the page stays empty.
  void ShowResources(int kind, uint8_t* base, uint64_t size);
  void ShowImage(int kind, uint8_t* base, uint64_t size) override { ShowResources(kind, base, size); }
  void ReleaseImage() override;
  // Selects the node a path names, as FindResource reads it ("VERSION",
  // "ICON/1/1033", "GROUP_ICON"); FALSE when there is none.
  BOOL SelectResource(std::string_view path);

  CTreeCtrl m_tree;
  CMyListCtrl m_dataList;
  CMyListCtrl m_versionList;
  CEdit m_manifest;
  CStatic m_picture;

  // The tree shown, the tree item of each of its nodes, and the node of each
  // row of the data list.
  ResourceTree m_resources;
  std::vector<HTREEITEM> m_treeItems;
  std::vector<size_t> m_rowNodes;
  // The node whose contents are shown (a data entry), or -1.
  int64_t m_nShownNode = -1;
  // The images of the picture shown.
  std::vector<QImage> m_images;
  // Opens the hex view at a file offset, with a note for its message line
  // (or none); given by the main window.
  std::function<void(uint64_t offset, const std::string& note)> m_openHexView;
  // Opens the hex view at the data of the selected data row (a double-click
  // or Enter on it, Ctrl+H); FALSE when no row is selected.
  BOOL OpenSelectedInHexView();
  BOOL PreTranslateMessage(MSG* pMsg) override;
  // The most of a manifest's text that is shown (bytes of UTF-8).
  static constexpr size_t kManifestShown = 256 * 1024;
  // The most of a resource's bytes that the hex preview shows.
  static constexpr uint64_t kHexShown = 64 * 1024;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  // The tree's selection moved: its data entries, and the contents of a single one.
  void OnTreeSelChanged(NMHDR* pNMHDR, LRESULT* pResult);
  void OnDblclkDataRow(NMHDR* pNMHDR, LRESULT* pResult);
  // The data list's selection moved: the contents follow it.
  void OnDataRowChanged(NMHDR* pNMHDR, LRESULT* pResult);
  void OnDumpResource();
  DECLARE_MESSAGE_MAP()

  CFont m_font;  // the manifest's fixed-pitch font

 private:
  void Clear();
  void ShowDataRows(int64_t node);
  void ShowContents(int64_t node);
  // Text in the manifest's box, its beginning when it is long.
  void ShowText(std::string text);
  // The first kHexShown bytes of a data entry as a hex dump in the same box.
  void ShowHexPreview(const ResourceDataEntry& data);
  // "显示了前 N 字节，共 M 字节" under the preview, for a text or dump cut short.
  void SayShownOf(uint64_t shown, uint64_t total);
};
