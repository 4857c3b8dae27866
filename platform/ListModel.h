// The rows of a report list: column titles and UTF-8 cells, every row holding
// one cell per column. Bulk fills insert all their rows with one
// beginInsertRows/endInsertRows.
#pragma once

#include <QAbstractTableModel>
#include <array>
#include <functional>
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
  // In a list whose rows are computed (SetRowSource), the text stays valid
  // until the cells of two other rows have been asked for.
  const std::string& Cell(int row, int col) const {
    return m_source ? SourceCell(row, col) : m_cells[Slot(row, col)];
  }
  // Whether a column holds hexadecimal numbers (sorted by value) or text, as
  // its page says; a new column holds text.
  bool IsHexColumn(int col) const { return col >= 0 && col < Columns() && m_hex[static_cast<size_t>(col)]; }
  void SetHexColumn(int col, bool hex) {
    if (col >= 0 && col < Columns()) m_hex[static_cast<size_t>(col)] = hex;
  }
  // Whether a column holds the characters of a hex dump: shown and copied
  // one character per byte (DumpCharsText), not spelled out as names are.
  bool IsDumpColumn(int col) const { return col >= 0 && col < Columns() && m_dump[static_cast<size_t>(col)]; }
  void SetDumpColumn(int col, bool dump) {
    if (col >= 0 && col < Columns()) m_dump[static_cast<size_t>(col)] = dump;
  }
  // A cell as the list shows it (and copies it, less its trailing blanks).
  QString ShownCell(int row, int col) const;

  // A column at index (at the end when index is beyond the last); returns its index.
  int InsertColumn(int index, std::string title);
  // Removes column index and its cells; false when there is no such column.
  bool RemoveColumn(int index);
  // An empty row at index (at the end when beyond); returns its index, or -1.
  int InsertRow(int index);
  // False when the row or column does not exist.
  bool SetCell(int row, int col, std::string text);
  // Appends rows; cells beyond the columns are dropped, missing ones empty.
  void AppendRows(std::vector<std::vector<std::string>>&& rows);
  void Clear();

  // Rows computed on demand: the list holds `rows` rows whose cells
  // source(row) gives (one per column, missing ones empty) when they are
  // shown, sorted, searched or copied; nothing is kept per row. Replaces the
  // rows held; Clear() ends it. Rows cannot be inserted or changed one by one
  // meanwhile (InsertRow, SetCell and AppendRows do nothing). For lists too
  // long to hold as text, such as the dump of a large resource.
  using RowSource = std::function<std::vector<std::string>(int row)>;
  void SetRowSource(int rows, RowSource source);
  bool HasRowSource() const { return static_cast<bool>(m_source); }

 private:
  size_t Slot(int row, int col) const {
    return static_cast<size_t>(row) * m_titles.size() + static_cast<size_t>(col);
  }

  std::vector<std::string> m_titles;
  std::vector<bool> m_hex;  // by column
  std::vector<bool> m_dump;  // by column
  std::vector<std::string> m_cells;  // row-major, Columns() cells per row
  int m_rows = 0;

  // The cells of the two rows last asked for, so that a comparison of two
  // rows holds both.
  const std::string& SourceCell(int row, int col) const;
  RowSource m_source;
  struct ComputedRow {
    int row = -1;
    std::vector<std::string> cells;
  };
  mutable std::array<ComputedRow, 2> m_computed;
  mutable size_t m_lastComputed = 0;
};
