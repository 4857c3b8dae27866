/*
 * Maps the handles of CTreeCtrl onto item numbers of the TreeModel held by the attached TreeView.
 * Each operation finds the view through the attached widget, turns the handle into an item number
 * with ItemOf, and hands the work to the model or the view. A missing view or a handle that names
 * no item gives null, 0, FALSE or an empty string, and leaves the tree unchanged.
 */
#include "TreeCtrl.h"

#include "TreeView.h"

namespace {

// An item's handle is its number plus one, so that no item is null.
HTREEITEM Handle(int item) {
  return item < 0 ? nullptr : reinterpret_cast<HTREEITEM>(static_cast<uintptr_t>(item) + 1);
}

// The item a handle names in model, TreeModel::kRoot for TVI_ROOT, or -2.
int ItemOf(const TreeModel& model, HTREEITEM h) {
  // TVI_ROOT is tested before the numeric check, so it is never read as an item number.
  if (h == TVI_ROOT) return TreeModel::kRoot;
  const uintptr_t v = reinterpret_cast<uintptr_t>(h);
  // The unsigned subtraction catches both ends: with 3 items, handle 4 gives 3, which is not below
  // 3, so the result is -2.
  if (v == 0 || v - 1 >= static_cast<uintptr_t>(model.Count())) return -2;
  return static_cast<int>(v - 1);
}

}  // namespace

TreeView* CTreeCtrl::View() const { return dynamic_cast<TreeView*>(GetSafeHwnd()); }

HTREEITEM CTreeCtrl::InsertItem(const std::string& text, HTREEITEM hParent) {
  TreeView* v = View();
  if (v == nullptr) return nullptr;
  const int parent = ItemOf(*v->Model(), hParent);
  // Append refuses a parent that is no item, so a handle is returned only for a real item.
  return parent == -2 ? nullptr : Handle(v->Model()->Append(parent, text));
}

BOOL CTreeCtrl::SetItemData(HTREEITEM hItem, DWORD_PTR dwData) {
  TreeView* v = View();
  const int item = v ? ItemOf(*v->Model(), hItem) : -2;
  if (item < 0) return FALSE;
  v->Model()->SetData(item, dwData);
  return TRUE;
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM hItem) const {
  TreeView* v = View();
  const int item = v ? ItemOf(*v->Model(), hItem) : -2;
  return item < 0 ? 0 : v->Model()->Data(item);
}

std::string CTreeCtrl::GetItemText(HTREEITEM hItem) const {
  TreeView* v = View();
  const int item = v ? ItemOf(*v->Model(), hItem) : -2;
  return item < 0 ? std::string() : v->Model()->Text(item);
}

BOOL CTreeCtrl::DeleteAllItems() {
  TreeView* v = View();
  if (v == nullptr) return FALSE;
  v->Model()->Clear();
  return TRUE;
}

UINT CTreeCtrl::GetCount() const {
  TreeView* v = View();
  return v ? static_cast<UINT>(v->Model()->Count()) : 0;
}

HTREEITEM CTreeCtrl::GetRootItem() const { return GetChildItem(TVI_ROOT); }

HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM hItem) const {
  TreeView* v = View();
  const int item = v ? ItemOf(*v->Model(), hItem) : -2;
  // Only -2 is rejected here, so TVI_ROOT (kRoot) passes and yields the first top-level item.
  if (item == -2) return nullptr;
  const std::vector<int>& children = v->Model()->Children(item);
  return children.empty() ? nullptr : Handle(children.front());
}

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM hItem) const {
  TreeView* v = View();
  const int item = v ? ItemOf(*v->Model(), hItem) : -2;
  // TVI_ROOT has no siblings, so the check is item < 0 rather than item == -2.
  if (item < 0) return nullptr;
  const std::vector<int>& siblings = v->Model()->Children(v->Model()->Parent(item));
  const QModelIndex i = v->Model()->IndexOf(item);
  // The next sibling is found from the item's stored row: row 2 among 4 siblings gives
  // siblings[3], and row 3 gives null.
  const size_t next = static_cast<size_t>(i.row()) + 1;
  return next < siblings.size() ? Handle(siblings[next]) : nullptr;
}

HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM hItem) const {
  TreeView* v = View();
  const int item = v ? ItemOf(*v->Model(), hItem) : -2;
  return item < 0 ? nullptr : Handle(v->Model()->Parent(item));
}

HTREEITEM CTreeCtrl::GetSelectedItem() const {
  TreeView* v = View();
  return v ? Handle(v->SelectedItem()) : nullptr;
}

BOOL CTreeCtrl::SelectItem(HTREEITEM hItem) {
  TreeView* v = View();
  if (v == nullptr) return FALSE;
  // A null handle clears the selection instead of failing.
  if (hItem == nullptr) return v->Select(-1);
  const int item = ItemOf(*v->Model(), hItem);
  return item >= 0 && v->Select(item);
}

BOOL CTreeCtrl::Expand(HTREEITEM hItem, UINT nCode) {
  TreeView* v = View();
  const int item = v ? ItemOf(*v->Model(), hItem) : -2;
  if (item < 0) return FALSE;
  const QModelIndex i = v->Model()->IndexOf(item);
  if (nCode == TVE_EXPAND) v->expand(i);
  else if (nCode == TVE_COLLAPSE) v->collapse(i);
  else return FALSE;
  return TRUE;
}

void CTreeCtrl::SetRedraw(BOOL bRedraw) {
  TreeView* v = View();
  if (v == nullptr) return;
  // FALSE starts a batch, so later inserts are not announced one by one; TRUE ends it with one
  // reset.
  if (bRedraw) v->Model()->EndBatch();
  else v->Model()->BeginBatch();
}
