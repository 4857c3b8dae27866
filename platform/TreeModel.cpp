/*
 * Presents TreeModel's flat list of items as a one-column Qt model. Each index carries the item's
 * number as its internal id and its stored row. Parent links and child lists let index() go down
 * the tree and parent() go up. Batching swaps row-by-row announcements for one model reset.
 */
#include "TreeModel.h"

#include <limits>

#include "VisibleText.h"

QModelIndex TreeModel::index(int row, int column, const QModelIndex& parent) const {
  // Top-level items come from an invalid parent.
  if (column != 0 || row < 0) return {};
  const int p = parent.isValid() ? ItemOf(parent) : kRoot;
  if (parent.isValid() && p < 0) return {};
  const std::vector<int>& children = Children(p);
  if (static_cast<size_t>(row) >= children.size()) return {};
  return createIndex(row, 0, static_cast<quintptr>(children[static_cast<size_t>(row)]));
}

QModelIndex TreeModel::parent(const QModelIndex& child) const {
  const int item = ItemOf(child);
  if (item < 0) return {};
  // For a top-level item, IndexOf(kRoot) is invalid, which Qt reads as the root.
  return IndexOf(Parent(item));
}

int TreeModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return static_cast<int>(m_top.size());
  const int item = ItemOf(parent);
  return item < 0 || parent.column() != 0 ? 0 : static_cast<int>(Children(item).size());
}

int TreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant TreeModel::data(const QModelIndex& index, int role) const {
  const int item = ItemOf(index);
  if (item < 0 || role != Qt::DisplayRole) return {};
  return VisibleText(Text(item));
}

Qt::ItemFlags TreeModel::flags(const QModelIndex& index) const {
  return ItemOf(index) < 0 ? Qt::NoItemFlags : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QModelIndex TreeModel::IndexOf(int item) const {
  if (!IsItem(item)) return {};
  return createIndex(m_items[static_cast<size_t>(item)].row, 0, static_cast<quintptr>(item));
}

int TreeModel::ItemOf(const QModelIndex& index) const {
  // Indexes from another model, or ids left over after Clear, map to -1 instead of reading past
  // m_items.
  if (!index.isValid() || index.model() != this) return -1;
  const quintptr id = index.internalId();
  return id < m_items.size() ? static_cast<int>(id) : -1;
}

int TreeModel::Append(int parent, std::string text) {
  // The cap keeps every item number within int.
  if ((parent != kRoot && !IsItem(parent)) || m_items.size() >= static_cast<size_t>(std::numeric_limits<int>::max()))
    return -1;
  const int item = Count();
  // The new row is the old child count: a parent with 2 children gets row 2.
  const int row = static_cast<int>(Children(parent).size());
  // The insertion is announced before the vectors change, as Qt requires; inside a batch the
  // surrounding reset covers it.
  if (!m_batch) beginInsertRows(IndexOf(parent), row, row);
  m_items.push_back({std::move(text), 0, parent, row, {}});
  (parent == kRoot ? m_top : m_items[static_cast<size_t>(parent)].children).push_back(item);
  if (!m_batch) endInsertRows();
  return item;
}

void TreeModel::Clear() {
  if (!m_batch) beginResetModel();
  // Swapping with empty vectors frees their storage, which clear() would keep.
  std::vector<Item>().swap(m_items);
  std::vector<int>().swap(m_top);
  if (!m_batch) endResetModel();
}

void TreeModel::BeginBatch() {
  // A second BeginBatch does nothing, so the first EndBatch ends the batch.
  if (m_batch) return;
  beginResetModel();
  m_batch = true;
}

void TreeModel::EndBatch() {
  if (!m_batch) return;
  m_batch = false;
  endResetModel();
}
