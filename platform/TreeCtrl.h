// CTreeCtrl: a tree view by the operations the pages use: items with a text
// and a number of the owner's, added under a parent in order, walked from the
// root, selected, opened; a fill of many items between SetRedraw(FALSE) and
// SetRedraw(TRUE) reaches the view at once. The items live in the widget's
// model; the object holds none. All operations do nothing (or give null / 0)
// while no window is attached.
#pragma once

#include <string>

#include "Wnd.h"

class TreeView;

class CTreeCtrl : public CWnd {
 public:
  // An item with text as the last child of hParent (TVI_ROOT: at the top);
  // null when hParent is no item.
  HTREEITEM InsertItem(const std::string& text, HTREEITEM hParent = TVI_ROOT);
  BOOL SetItemData(HTREEITEM hItem, DWORD_PTR dwData);
  DWORD_PTR GetItemData(HTREEITEM hItem) const;
  std::string GetItemText(HTREEITEM hItem) const;
  BOOL DeleteAllItems();
  UINT GetCount() const;

  // The first top-level item, the first child, the next sibling, the parent
  // (null at the top); null when there is none.
  HTREEITEM GetRootItem() const;
  HTREEITEM GetChildItem(HTREEITEM hItem) const;
  HTREEITEM GetNextSiblingItem(HTREEITEM hItem) const;
  HTREEITEM GetParentItem(HTREEITEM hItem) const;

  HTREEITEM GetSelectedItem() const;
  // Selects hItem (null: no item), opening its parents; TVN_SELCHANGED follows.
  BOOL SelectItem(HTREEITEM hItem);
  // TVE_EXPAND opens the item, TVE_COLLAPSE closes it.
  BOOL Expand(HTREEITEM hItem, UINT nCode);

  // FALSE: items inserted from now on are not shown one by one; TRUE: the
  // view takes them all.
  void SetRedraw(BOOL bRedraw = TRUE);

  TreeView* View() const;
};
