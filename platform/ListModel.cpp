/*
 * Keeps the list's cells in one row-major vector with Columns() cells per row; after SetRowSource,
 * it instead computes rows on demand and caches the last two. Each structural change is wrapped in
 * its matching begin/end notification. A bulk append and the switch to computed rows each cost a
 * single notification. Inserting or removing a column rebuilds the cell vector, and in computed
 * mode it drops the cached rows, whose widths no longer match. Cells are shown through
 * DumpCharsText for dump columns and through VisibleText for all others.
 */
#include "ListModel.h"

#include <algorithm>
#include <limits>

#include "VisibleText.h"

int ListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

int ListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Columns(); }

QVariant ListModel::data(const QModelIndex& index, int role) const {
  // checkIndex rejects indexes that belong to another model or lie out of range.
  if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
  if (role == Qt::DisplayRole) return ShownCell(index.row(), index.column());
  return {};
}

QString ListModel::ShownCell(int row, int col) const {
  return IsDumpColumn(col) ? DumpCharsText(Cell(row, col)) : VisibleText(Cell(row, col));
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= Columns()) return {};
  if (role == Qt::DisplayRole) return QString::fromStdString(Title(section));
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
  return {};
}

Qt::ItemFlags ListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

int ListModel::InsertColumn(int index, std::string title) {
  const int cols = Columns();
  // An index out of range appends: with 3 columns, index 7 becomes 3.
  if (index < 0 || index > cols) index = cols;
  beginInsertColumns(QModelIndex(), index, index);
  // The cached computed rows were sized to the old column count, so they are dropped and
  // SourceCell computes them again.
  if (m_source) m_computed = {};
  const int held = m_source ? 0 : m_rows;  // computed rows hold no cells
  std::vector<std::string> cells;
  cells.reserve(static_cast<size_t>(held) * static_cast<size_t>(cols + 1));
  // Each held row is moved into a new vector, with an empty cell placed before old column index,
  // or after the last cell when index equals cols.
  for (int r = 0; r < held; ++r) {
    for (int c = 0; c < cols; ++c) {
      if (c == index) cells.emplace_back();
      cells.push_back(std::move(m_cells[Slot(r, c)]));
    }
    if (index == cols) cells.emplace_back();
  }
  m_titles.insert(m_titles.begin() + index, std::move(title));
  m_hex.insert(m_hex.begin() + index, false);
  m_dump.insert(m_dump.begin() + index, false);
  m_cells = std::move(cells);
  endInsertColumns();
  return index;
}

bool ListModel::RemoveColumn(int index) {
  const int cols = Columns();
  if (index < 0 || index >= cols) return false;
  beginRemoveColumns(QModelIndex(), index, index);
  if (m_source) m_computed = {};
  const int held = m_source ? 0 : m_rows;  // computed rows hold no cells
  std::vector<std::string> cells;
  cells.reserve(static_cast<size_t>(held) * static_cast<size_t>(cols - 1));
  for (int r = 0; r < held; ++r)
    for (int c = 0; c < cols; ++c)
      if (c != index) cells.push_back(std::move(m_cells[Slot(r, c)]));
  m_titles.erase(m_titles.begin() + index);
  m_hex.erase(m_hex.begin() + index);
  m_cells = std::move(cells);
  endRemoveColumns();
  return true;
}

int ListModel::InsertRow(int index) {
  // Refused when the row count would pass the int range or while rows are computed.
  if (m_rows == std::numeric_limits<int>::max() || m_source) return -1;
  if (index < 0 || index > m_rows) index = m_rows;
  beginInsertRows(QModelIndex(), index, index);
  // Slot(index, 0) is where row index starts; inserting one empty string per column there shifts
  // every later row down by one row.
  m_cells.insert(m_cells.begin() + static_cast<std::ptrdiff_t>(Slot(index, 0)), m_titles.size(), std::string());
  ++m_rows;
  endInsertRows();
  return index;
}

bool ListModel::SetCell(int row, int col, std::string text) {
  if (row < 0 || row >= m_rows || col < 0 || col >= Columns() || m_source) return false;
  m_cells[Slot(row, col)] = std::move(text);
  const QModelIndex i = index(row, col);
  emit dataChanged(i, i, {Qt::DisplayRole});
  return true;
}

void ListModel::AppendRows(std::vector<std::vector<std::string>>&& rows) {
  // The room left keeps m_rows within int, and rows beyond it are dropped. For example, with
  // m_rows at INT_MAX - 1 only one row is taken.
  const size_t room = static_cast<size_t>(std::numeric_limits<int>::max() - m_rows);
  const size_t n = std::min(rows.size(), room);
  // Nothing is signalled for an empty append or while rows are computed.
  if (n == 0 || m_source) return;
  const size_t cols = m_titles.size();
  beginInsertRows(QModelIndex(), m_rows, m_rows + static_cast<int>(n) - 1);
  m_cells.reserve(m_cells.size() + n * cols);
  for (size_t r = 0; r < n; ++r) {
    std::vector<std::string>& row = rows[r];
    for (size_t c = 0; c < cols; ++c) {
      // Short rows are padded with empty cells and longer ones are cut. For example, with 3
      // columns the row {"a"} gives "a", "", "".
      if (c < row.size()) m_cells.push_back(std::move(row[c]));
      else m_cells.emplace_back();
    }
  }
  m_rows += static_cast<int>(n);
  endInsertRows();
}

void ListModel::Clear() {
  // With no rows there is nothing to remove and nothing to signal, but the source is still
  // dropped.
  if (m_rows == 0) {
    m_source = nullptr;
    return;
  }
  beginRemoveRows(QModelIndex(), 0, m_rows - 1);
  m_cells.clear();
  m_cells.shrink_to_fit();
  m_source = nullptr;
  m_computed = {};
  m_rows = 0;
  endRemoveRows();
}

void ListModel::SetRowSource(int rows, RowSource source) {
  // A reset, not an insertion: the views and proxies then size their
  // per-row records once instead of inserting into them.
  beginResetModel();
  m_cells.clear();
  m_cells.shrink_to_fit();
  // A non-positive count or an empty source leaves an empty list of held rows.
  const bool any = rows > 0 && source;
  m_source = any ? std::move(source) : nullptr;
  m_computed = {};
  m_rows = any ? rows : 0;
  endResetModel();
}

const std::string& ListModel::SourceCell(int row, int col) const {
  // The slot is 0 or 1 when the row is already cached, and 2 marks a miss.
  size_t slot = m_computed[0].row == row ? 0 : m_computed[1].row == row ? 1 : 2;
  if (slot == 2) {
    // On a miss the less recently used slot is replaced, so the other row's text stays valid. For
    // example, with rows 4 and 9 cached and 9 used last, asking for 12 replaces row 4.
    slot = 1 - m_lastComputed;  // the one asked for less recently
    m_computed[slot].row = row;
    m_computed[slot].cells = m_source(row);
    // The row is resized to the column count, so col always indexes inside it.
    m_computed[slot].cells.resize(m_titles.size());
  }
  m_lastComputed = slot;
  return m_computed[slot].cells[static_cast<size_t>(col)];
}
