#include "ListView.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>
#include <array>

#include "Wnd.h"

namespace {

// Without full-row selection only the first cell of a selected row shows it.
class FirstCellSelectionDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  bool fullRow = false;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (!fullRow && index.column() > 0) option->state &= ~QStyle::State_Selected;
  }
};

constexpr int kCellPadding = 12;  // left and right, as the list draws its cells

// Advance of a UTF-8 text from a table of per-character advances: exact for
// ASCII but for kerning, the advance of a wide glyph for every other character.
class WidthEstimator {
 public:
  explicit WidthEstimator(const QFontMetrics& fm) {
    for (int c = 0; c < 128; ++c) m_ascii[static_cast<size_t>(c)] = fm.horizontalAdvance(QChar(c < 32 ? ' ' : c));
    m_wide = fm.horizontalAdvance(QChar(0x4E2D));
  }
  int operator()(const std::string& s) const {
    int w = 0;
    for (unsigned char c : s) {
      if (c < 0x80) w += m_ascii[c];
      else if (c >= 0xC0) w += m_wide;  // the lead byte of one character
    }
    return w;
  }

 private:
  std::array<int, 128> m_ascii{};
  int m_wide = 0;
};

}  // namespace

ListView::ListView(QWidget* parent, bool singleSelection) : QTableView(parent), m_model(new ListModel(this)) {
  setModel(m_model);
  setItemDelegate(new FirstCellSelectionDelegate(this));
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(singleSelection ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(false);
  setWordWrap(false);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setCornerButtonEnabled(false);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setSectionsClickable(false);
  horizontalHeader()->setStretchLastSection(false);
  horizontalHeader()->setMinimumSectionSize(0);
  setFocusPolicy(Qt::StrongFocus);
  setTabKeyNavigation(false);  // Tab moves on to the next control; arrows move inside the list
  // LVN_ITEMCHANGED to the dialog whenever the selection changes, by mouse or keyboard.
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { Notify(LVN_ITEMCHANGED); });
}

void ListView::Notify(int code) {
  QWidget* dialog = parentWidget();
  CWnd* owner = dialog ? CWnd::FromHandlePermanent(dialog) : nullptr;
  if (owner == nullptr) return;
  NMHDR header{this, ControlId(this), code};
  LRESULT result = 0;
  owner->OnNotify(header.idFrom, code, &header, &result);
}

void ListView::SetExtendedStyle(DWORD style) {
  m_exStyle = style;
  setShowGrid((style & LVS_EX_GRIDLINES) != 0);
  static_cast<FirstCellSelectionDelegate*>(itemDelegate())->fullRow = (style & LVS_EX_FULLROWSELECT) != 0;
  viewport()->update();
}

int ListView::AutoWidth(int col, bool useHeader) const {
  const ListModel& m = *m_model;
  if (col < 0 || col >= m.Columns()) return 0;
  const QFontMetrics fm = fontMetrics();
  const WidthEstimator estimate(fm);

  // The few widest cells by estimate, then measured exactly.
  constexpr size_t kMeasured = 8;
  std::vector<std::pair<int, int>> top;  // (estimate, row)
  top.reserve(kMeasured + 1);
  const int rows = m.Rows();
  for (int r = 0; r < rows; ++r) {
    const std::string& cell = m.Cell(r, col);
    if (cell.empty()) continue;
    const int e = estimate(cell);
    if (top.size() == kMeasured && e <= top.back().first) continue;
    top.emplace_back(e, r);
    std::sort(top.begin(), top.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    if (top.size() > kMeasured) top.pop_back();
  }
  int w = 0;
  for (const auto& [e, r] : top)
    w = std::max(w, fm.horizontalAdvance(QString::fromStdString(m.Cell(r, col))) + kCellPadding);
  if (!useHeader) return w;

  const QHeaderView* header = horizontalHeader();
  const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
  w = std::max(w, header->fontMetrics().horizontalAdvance(QString::fromStdString(m.Title(col))) + margin +
                      kCellPadding / 2);
  if (col == m.Columns() - 1) {
    int others = 0;
    for (int c = 0; c < col; ++c) others += columnWidth(c);
    int room = width() - 2 * frameWidth();
    if (int64_t{rows} * verticalHeader()->defaultSectionSize() > height() - 2 * frameWidth() - horizontalHeader()->height())
      room -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    w = std::max(w, room - others);
  }
  return w;
}

QString ListView::SelectedRowsText() const {
  QModelIndexList rows = selectionModel()->selectedRows();
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  QString text;
  for (const QModelIndex& i : rows) {
    for (int c = 0; c < m_model->Columns(); ++c) {
      if (c > 0) text += QLatin1Char('\t');
      text += QString::fromStdString(m_model->Cell(i.row(), c));
    }
    text += QLatin1Char('\n');
  }
  return text;
}

void ListView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    const QString text = SelectedRowsText();
    if (!text.isEmpty()) QApplication::clipboard()->setText(text);
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

void ListView::mousePressEvent(QMouseEvent* event) {
  // A click on no row leaves no row selected, as list views do.
  if (!indexAt(event->position().toPoint()).isValid()) clearSelection();
  QTableView::mousePressEvent(event);
}

void ListView::mouseReleaseEvent(QMouseEvent* event) {
  QTableView::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton) Notify(NM_CLICK);
}
