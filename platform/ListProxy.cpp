/*
 * Sorts and filters a ListModel's rows for a view, using a non-dynamic QSortFilterProxyModel.
 * Sorting happens only on SortBy, after rows are inserted or the model is reset, and when the
 * filter changes. For a hexadecimal column, Resort parses each row's trimmed cell once into
 * per-source-row keys, so lessThan compares integers; other columns compare case-folded text. The
 * filter is lowered once, and each cell is searched with a case-folding match. Handlers in the
 * constructor keep the sorted column index in step with removed columns.
 */
#include "ListProxy.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

#include "ListModel.h"

namespace {

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::optional<uint64_t> HexValue(std::string_view s) {
  // More than 16 digits would not fit in 64 bits. Empty text or any non-hex character gives no
  // value: "1A" gives 26, while "0x1A" gives none.
  if (s.empty() || s.size() > 16) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else return std::nullopt;
    v = v << 4 | static_cast<uint64_t>(d);
  }
  return v;
}

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Compares as text, ASCII letters in either case alike.
int CompareText(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // The bytes are compared unsigned, so UTF-8 bytes from 0x80 up sort after ASCII.
    const unsigned char x = static_cast<unsigned char>(Lower(a[i])), y = static_cast<unsigned char>(Lower(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  // When one text is a prefix of the other, the shorter comes first: "ab" sorts before "abc".
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool ContainsLower(std::string_view hay, std::string_view lowerNeedle) {
  // The needle is already lower-case, so only the haystack is folded.
  if (lowerNeedle.size() > hay.size()) return false;
  return std::search(hay.begin(), hay.end(), lowerNeedle.begin(), lowerNeedle.end(),
                     [](char h, char n) { return Lower(h) == n; }) != hay.end();
}

}  // namespace

ListProxy::ListProxy(ListModel* source, QObject* parent) : QSortFilterProxyModel(parent), m_source(source) {
  setSourceModel(source);
  setDynamicSortFilter(false);  // sorted again, once, after each change of the rows
  const auto resort = [this] {
    if (m_column >= 0) Resort();
  };
  // New rows in the model are merged into the sort only while a column is sorted.
  connect(source, &QAbstractItemModel::rowsInserted, this, resort);
  // A removed column is no longer sorted by: the table order comes back; the
  // columns after it move down by one.
  connect(source, &QAbstractItemModel::columnsAboutToBeRemoved, this, [this](const QModelIndex&, int first, int last) {
    // Columns after the removed range move down; for example, sorting by 5 with columns 2 to 3
    // removed becomes sorting by 3.
    if (m_column > last) m_column -= last - first + 1;
    // The flag waits for columnsRemoved, because the table order can be restored only once the
    // model has dropped the column.
    m_sortRemoved = m_column >= first && m_column <= last;
  });
  connect(source, &QAbstractItemModel::columnsRemoved, this, [this] {
    if (m_sortRemoved) SortBy(-1, Qt::AscendingOrder);
    m_sortRemoved = false;
  });
  connect(source, &QAbstractItemModel::modelReset, this, resort);
}

void ListProxy::SortBy(int col, Qt::SortOrder order) {
  m_column = col >= 0 && col < m_source->Columns() ? col : -1;
  m_order = order;
  if (m_column < 0) {
    m_values.clear();
    m_hasValue.clear();
    // Sorting by column -1 gives back the source order.
    sort(-1);  // table order
    return;
  }
  Resort();
}

void ListProxy::Resort() {
  m_hex = m_source->IsHexColumn(m_column);
  // The keys are sized to the current row count. lessThan checks that size, so rows added before
  // the next Resort fall back to comparing text.
  m_values.assign(static_cast<size_t>(m_source->Rows()), 0);
  m_hasValue.assign(static_cast<size_t>(m_source->Rows()), false);
  if (m_hex) {
    for (int r = 0; r < m_source->Rows(); ++r) {
      // For computed rows, each Cell call here computes a whole row.
      if (auto v = HexValue(Trimmed(m_source->Cell(r, m_column)))) {
        m_values[static_cast<size_t>(r)] = *v;
        m_hasValue[static_cast<size_t>(r)] = true;
      }
    }
  }
  sort(m_column, m_order);
}

bool ListProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  const int a = left.row(), b = right.row();
  if (m_hex && static_cast<size_t>(std::max(a, b)) < m_values.size()) {
    const bool ha = m_hasValue[static_cast<size_t>(a)], hb = m_hasValue[static_cast<size_t>(b)];
    if (ha != hb) return !ha;  // cells without a value first
    return m_values[static_cast<size_t>(a)] < m_values[static_cast<size_t>(b)];
  }
  // Trimming keeps padding blanks from affecting the order.
  return CompareText(Trimmed(m_source->Cell(a, left.column())), Trimmed(m_source->Cell(b, right.column()))) < 0;
}

void ListProxy::SetFilter(const std::string& text) {
  std::string lower(text);
  for (char& c : lower) c = Lower(c);
  // Setting the same filter again, in any letter case, does nothing.
  if (lower == m_filter) return;
  m_filter = std::move(lower);
  invalidateRowsFilter();
  // Rows the filter lets in again come unsorted (the sort is not dynamic):
  // sorted once more, they stand in the order the titles show.
  if (m_column >= 0) sort(m_column, m_order);
}

bool ListProxy::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
  if (m_filter.empty()) return true;
  // A row is kept as soon as any of its columns contains the text.
  for (int c = 0; c < m_source->Columns(); ++c)
    if (ContainsLower(m_source->Cell(sourceRow, c), m_filter)) return true;
  return false;
}
