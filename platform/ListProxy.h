// The order and the filter in which a report list shows the rows of its
// ListModel: sorted by one column (the columns the model marks hexadecimal by
// value, others as text, ties in table order) or in table order, and only the rows with a cell
// that holds the filter text (ASCII letters matched in either case). Rows of
// the model keep their indexes; the view maps its rows to them.
#pragma once

#include <QSortFilterProxyModel>
#include <cstdint>
#include <string>
#include <vector>

class ListModel;

class ListProxy : public QSortFilterProxyModel {
 public:
  explicit ListProxy(ListModel* source, QObject* parent = nullptr);

  // Sorts by col; col -1 gives the table order back.
  void SortBy(int col, Qt::SortOrder order);
  int SortColumn() const { return m_column; }
  Qt::SortOrder Order() const { return m_order; }
  // Shows only the rows with a cell containing text (UTF-8); empty: every row.
  void SetFilter(const std::string& text);
  bool Filtering() const { return !m_filter.empty(); }

 protected:
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

 private:
  // Prepares the sort keys of the column and sorts again (after a refill too).
  void Resort();

  ListModel* m_source;
  int m_column = -1;
  Qt::SortOrder m_order = Qt::AscendingOrder;
  bool m_hex = false;
  std::vector<uint64_t> m_values;  // by source row, for a hexadecimal column
  std::vector<bool> m_hasValue;
  std::string m_filter;            // lower-case
  bool m_sortRemoved = false;      // the sorted column is being removed
};
