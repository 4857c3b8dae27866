// The rows of a report list: column titles and UTF-8 cells, every row holding
// one cell per column. Bulk fills insert all their rows with one
// beginInsertRows/endInsertRows.
#pragma once

#include <QAbstractTableModel>
#include <string>
#include <vector>

class ListModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  int Columns() const { return static_cast<int>(m_titles.size()); }
  int Rows() const { return m_rows; }
  const std::string& Title(int col) const { return m_titles[static_cast<size_t>(col)]; }
  const std::string& Cell(int row, int col) const { return m_cells[Slot(row, col)]; }
  // Whether a column holds hexadecimal numbers (sorted by value) or text, as
  // its page says; a new column holds text.
  bool IsHexColumn(int col) const { return col >= 0 && col < Columns() && m_hex[static_cast<size_t>(col)]; }
  void SetHexColumn(int col, bool hex) {
    if (col >= 0 && col < Columns()) m_hex[static_cast<size_t>(col)] = hex;
  }

  // A column at index (at the end when index is beyond the last); returns its index.
  int InsertColumn(int index, std::string title);
  // An empty row at index (at the end when beyond); returns its index, or -1.
  int InsertRow(int index);
  // False when the row or column does not exist.
  bool SetCell(int row, int col, std::string text);
  // Appends rows; cells beyond the columns are dropped, missing ones empty.
  void AppendRows(std::vector<std::vector<std::string>>&& rows);
  void Clear();

 private:
  size_t Slot(int row, int col) const {
    return static_cast<size_t>(row) * m_titles.size() + static_cast<size_t>(col);
  }

  std::vector<std::string> m_titles;
  std::vector<bool> m_hex;  // by column
  std::vector<std::string> m_cells;  // row-major, Columns() cells per row
  int m_rows = 0;
};
