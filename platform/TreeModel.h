// The items of a tree control: UTF-8 texts, each with a number of the
// owner's, under one invisible root. Items are numbered in the order they are
// added. A fill inside BeginBatch/EndBatch reaches the view as one reset, so
// tens of thousands of items are added in milliseconds.
#pragma once

#include <QAbstractItemModel>
#include <cstdint>
#include <string>
#include <vector>

class TreeModel : public QAbstractItemModel {
 public:
  using QAbstractItemModel::QAbstractItemModel;

  static constexpr int kRoot = -1;  // the parent of the top-level items

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // An item under parent (kRoot or an item), after its last child; its
  // number, or -1 when parent is no item.
  int Append(int parent, std::string text);
  void Clear();
  // Between these, additions are not announced one by one: the view takes
  // them all at the end.
  void BeginBatch();
  void EndBatch();

  int Count() const { return static_cast<int>(m_items.size()); }
  bool IsItem(int item) const { return item >= 0 && item < Count(); }
  const std::string& Text(int item) const { return m_items[static_cast<size_t>(item)].text; }
  uintptr_t Data(int item) const { return m_items[static_cast<size_t>(item)].data; }
  void SetData(int item, uintptr_t data) { m_items[static_cast<size_t>(item)].data = data; }
  int Parent(int item) const { return m_items[static_cast<size_t>(item)].parent; }
  // The children of an item, or the top-level items for kRoot.
  const std::vector<int>& Children(int item) const {
    return item == kRoot ? m_top : m_items[static_cast<size_t>(item)].children;
  }

  QModelIndex IndexOf(int item) const;
  // The item of an index, or -1.
  int ItemOf(const QModelIndex& index) const;

 private:
  struct Item {
    std::string text;
    uintptr_t data = 0;
    int parent = kRoot;
    int row = 0;  // among its parent's children
    std::vector<int> children;
  };
  std::vector<Item> m_items;
  std::vector<int> m_top;
  bool m_batch = false;
};
