#include "ListView.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QToolTip>
#include <QStyledItemDelegate>
#include <algorithm>
#include <array>

#include "VisibleText.h"
#include "Widgets.h"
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

// A cell as it is copied: its visible form without the blanks that pad it.
QString CopiedCell(QString text) {
  qsizetype end = text.size();
  while (end > 0 && text[end - 1] == QLatin1Char(' ')) --end;
  text.truncate(end);
  return text;
}

}  // namespace

ListView::ListView(QWidget* parent, bool singleSelection)
    : QTableView(parent), m_model(new ListModel(this)), m_proxy(new ListProxy(m_model, this)) {
  setModel(m_proxy);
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
  horizontalHeader()->setSectionsClickable(true);
  horizontalHeader()->setSortIndicatorShown(false);
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &ListView::ClickColumnTitle);
  horizontalHeader()->setStretchLastSection(false);
  horizontalHeader()->setMinimumSectionSize(0);
  setFocusPolicy(Qt::StrongFocus);
  setTabKeyNavigation(false);  // Tab moves on to the next control; arrows move inside the list
  // LVN_ITEMCHANGED to the dialog whenever the selection changes, by mouse or keyboard.
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { Notify(LVN_ITEMCHANGED); });
  // A new set of rows reaches the view directly unless a sort or a filter
  // needs the proxy, so that the proxy does not map rows it is then taken
  // away from; once they are in, the rows decide.
  connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
    if (m_proxy->SortColumn() < 0 && !m_proxy->Filtering()) ShowModel(m_model);
  });
  const auto choose = [this] { ChooseModel(m_proxy->Filtering()); };
  connect(m_model, &QAbstractItemModel::modelReset, this, choose);
  connect(m_model, &QAbstractItemModel::rowsRemoved, this, choose);
  // A removed column may take the sort with it.
  connect(m_model, &QAbstractItemModel::columnsRemoved, this, [this] {
    ChooseModel(m_proxy->Filtering());
    horizontalHeader()->setSortIndicatorShown(m_proxy->SortColumn() >= 0);
    horizontalHeader()->setSortIndicator(m_proxy->SortColumn(), m_proxy->Order());
  });
}

int ListView::SourceRow(int viewRow) const {
  if (!Proxied()) return viewRow >= 0 && viewRow < m_model->Rows() ? viewRow : -1;
  const QModelIndex i = m_proxy->mapToSource(m_proxy->index(viewRow, 0));
  return i.isValid() ? i.row() : -1;
}

int ListView::SourceRow(const QModelIndex& viewIndex) const {
  if (!viewIndex.isValid() || viewIndex.model() != model()) return -1;
  if (!Proxied()) return viewIndex.row();
  const QModelIndex i = m_proxy->mapToSource(viewIndex);
  return i.isValid() ? i.row() : -1;
}

QModelIndex ListView::ViewIndex(int sourceRow, int col) const {
  const QModelIndex i = m_model->index(sourceRow, col);
  return Proxied() ? m_proxy->mapFromSource(i) : i;
}

void ListView::ChooseModel(bool filtering) {
  const bool direct = m_model->HasRowSource() && m_proxy->SortColumn() < 0 && !filtering;
  ShowModel(direct ? static_cast<QAbstractItemModel*>(m_model) : m_proxy);
}

void ListView::ShowModel(QAbstractItemModel* wanted) {
  if (model() == wanted) return;
  const bool direct = wanted == m_model;
  // What the user sees stays: the rows selected, the current one, the widths.
  std::vector<int> selected;
  for (const QModelIndex& i : selectionModel()->selectedRows()) selected.push_back(SourceRow(i));
  const int current = SourceRow(currentIndex());
  const int currentColumn = std::max(0, currentIndex().column());
  std::vector<int> widths;
  for (int c = 0; c < m_model->Columns(); ++c) widths.push_back(columnWidth(c));
  QItemSelectionModel* old = selectionModel();
  setModel(wanted);
  delete old;
  // Off the view, the proxy lets go of its mappings until it is put in again.
  if (direct) m_proxy->invalidate();
  for (int c = 0; c < static_cast<int>(widths.size()); ++c) setColumnWidth(c, widths[static_cast<size_t>(c)]);
  QItemSelection selection;
  for (int row : selected)
    if (const QModelIndex i = ViewIndex(row); i.isValid()) selection.select(i, i);
  selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  if (const QModelIndex i = ViewIndex(current, currentColumn); i.isValid())
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { Notify(LVN_ITEMCHANGED); });
}

void ListView::ClickColumnTitle(int col) {
  QHeaderView* header = horizontalHeader();
  if (m_proxy->SortColumn() != col) {
    m_proxy->SortBy(col, Qt::AscendingOrder);
  } else if (m_proxy->Order() == Qt::AscendingOrder) {
    m_proxy->SortBy(col, Qt::DescendingOrder);
  } else {
    m_proxy->SortBy(-1, Qt::AscendingOrder);  // the third click: table order
  }
  ChooseModel(m_proxy->Filtering());
  header->setSortIndicatorShown(m_proxy->SortColumn() >= 0);
  header->setSortIndicator(m_proxy->SortColumn(), m_proxy->Order());
  if (const QModelIndex cur = currentIndex(); cur.isValid()) scrollTo(cur);
}

void ListView::OpenFindBox() {
  if (m_findBox == nullptr) {
    m_findBox = new QLineEdit(this);
    m_findBox->setPlaceholderText(QStringLiteral("查找"));
    m_findBox->setClearButtonEnabled(true);
    // The box handles Enter and Esc itself; the dialog does not see them.
    m_findBox->setProperty(kWantsAllKeys, true);
    m_findBox->installEventFilter(this);
    connect(m_findBox, &QLineEdit::textChanged, this, [this](const QString& t) {
      const std::string text = t.toStdString();
      // Taken away first when it may go, the proxy does not filter every row again.
      if (text.empty()) ChooseModel(false);
      m_proxy->SetFilter(text);
      ChooseModel(!text.empty());
      if (const QModelIndex cur = currentIndex(); cur.isValid()) scrollTo(cur);
    });
  }
  m_findBox->show();
  PlaceFindBox();
  m_findBox->setFocus(Qt::ShortcutFocusReason);
  m_findBox->selectAll();
}

void ListView::CloseFindBox() {
  if (m_findBox == nullptr) return;
  const bool hadFocus = m_findBox->hasFocus();
  m_findBox->clear();
  m_findBox->hide();
  PlaceFindBox();
  if (hadFocus) setFocus(Qt::OtherFocusReason);
}

void ListView::PlaceFindBox() {
  // The box takes a strip under the rows; the titles keep theirs above them.
  const bool shown = m_findBox && m_findBox->isVisibleTo(this);
  const int h = shown ? m_findBox->sizeHint().height() : 0;
  QMargins m = viewportMargins();
  if (m.bottom() != h) {
    m.setBottom(h);
    setViewportMargins(m);
  }
  if (shown) {
    const QRect v = viewport()->geometry();
    m_findBox->setGeometry(v.left(), v.bottom() + 1, v.width(), h);
  }
}

void ListView::updateGeometries() {
  QTableView::updateGeometries();  // sets the margins of the titles
  PlaceFindBox();
}

bool ListView::eventFilter(QObject* o, QEvent* e) {
  if (o == m_findBox && e->type() == QEvent::KeyPress) {
    const auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Escape) {
      CloseFindBox();
      return true;
    }
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Down) {
      setFocus(Qt::OtherFocusReason);  // on to the rows found, the filter stays
      if (!currentIndex().isValid() && model()->rowCount() > 0) setCurrentIndex(model()->index(0, 0));
      return true;
    }
    if (k->matches(QKeySequence::Find)) {
      m_findBox->selectAll();
      return true;
    }
  }
  return QTableView::eventFilter(o, e);
}

void ListView::Notify(int code) {
  NotifyDialog(this, code);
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
  // Computed rows are all of one shape (a dump): the first few stand for all.
  constexpr int kSampledRows = 256;
  const int rows = m.HasRowSource() ? std::min(m.Rows(), kSampledRows) : m.Rows();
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
  return std::max(w, header->fontMetrics().horizontalAdvance(QString::fromStdString(m.Title(col))) + margin +
                         kCellPadding / 2);
}

void ListView::FillWithLastColumn(int contentWidth) {
  m_lastContentWidth = std::max(0, contentWidth);
  FitLastColumn();
}

void ListView::FitLastColumn() {
  const int last = m_model->Columns() - 1;
  if (m_lastContentWidth < 0 || last < 0) return;
  int others = 0;
  for (int c = 0; c < last; ++c) others += columnWidth(c);
  int room = width() - 2 * frameWidth();
  if (int64_t{m_model->Rows()} * verticalHeader()->defaultSectionSize() >
      height() - 2 * frameWidth() - horizontalHeader()->height())
    room -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  setColumnWidth(last, std::max(m_lastContentWidth, room - others));
}

void ListView::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  FitLastColumn();
  PlaceFindBox();
}

void ListView::changeEvent(QEvent* event) {
  QTableView::changeEvent(event);
  if (event->type() == QEvent::FontChange) verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
}

void ListView::AppendRowText(int sourceRow, QString& text) const {
  for (int c = 0; c < m_model->Columns(); ++c) {
    if (c > 0) text += QLatin1Char('\t');
    text += CopiedCell(m_model->ShownCell(sourceRow, c));
  }
  text += QLatin1Char('\n');
}

QString ListView::SelectedRowsText(int* rowsWritten) const {
  // In the order the view shows them, read from the selection's ranges (a
  // dump with every row selected is one range, not millions of indexes).
  std::vector<std::pair<int, int>> spans;
  for (const QItemSelectionRange& r : selectionModel()->selection())
    if (r.isValid()) spans.emplace_back(r.top(), r.bottom());
  std::sort(spans.begin(), spans.end());
  QString text;
  int written = 0, next = 0;  // next: the first view row not yet written
  for (const auto& [top, bottom] : spans) {
    for (int row = std::max(top, next); row <= bottom && written < kMostCopiedRows; ++row, ++written)
      AppendRowText(SourceRow(row), text);
    next = std::max(next, bottom + 1);
  }
  if (rowsWritten != nullptr) *rowsWritten = written;
  return text;
}

QString ListView::AllRowsText(int* rowsWritten) const {
  const int columns = m_model->Columns();
  const int rows = std::min(model()->rowCount(), kMostCopiedRows);
  QString text;
  for (int c = 0; c < columns; ++c) {
    if (c > 0) text += QLatin1Char('\t');
    text += CopiedCell(VisibleText(m_model->Title(c)));
  }
  text += QLatin1Char('\n');
  // Row by row from the model (a computed row is made, written and let go):
  // the text is the only thing that grows.
  for (int r = 0; r < rows; ++r) {
    AppendRowText(SourceRow(r), text);
    if (r == 0) {
      // The rows of a list are of about one size; the guess is kept within 64 Mi characters.
      constexpr qsizetype kMostReserved = qsizetype{1} << 26;
      text.reserve(std::min(kMostReserved, text.size() * (qsizetype{rows} + 1)));
    }
  }
  if (rowsWritten != nullptr) *rowsWritten = rows;
  return text;
}

QString ListView::CellText(const QModelIndex& viewIndex) const {
  const int row = SourceRow(viewIndex);
  if (row < 0 || viewIndex.column() < 0 || viewIndex.column() >= m_model->Columns()) return {};
  return CopiedCell(m_model->ShownCell(row, viewIndex.column()));
}

void ListView::CopySelectedRows() {
  int written = 0;
  const QString text = SelectedRowsText(&written);
  if (text.isEmpty()) return;
  QApplication::clipboard()->setText(text);
  int64_t selected = 0;
  for (const QItemSelectionRange& r : selectionModel()->selection()) selected += r.height();
  if (selected > written) NoteCopied(written);
}

void ListView::CopyAllRows() {
  int written = 0;
  QApplication::clipboard()->setText(AllRowsText(&written));
  if (written < model()->rowCount()) NoteCopied(written);
}

void ListView::NoteCopied(int written) {
  const QString note = QStringLiteral("只复制了前 %1 行。").arg(written);
  QToolTip::showText(mapToGlobal(rect().center()), note, this);
}

void ListView::CopyCell(const QModelIndex& viewIndex) {
  if (SourceRow(viewIndex) >= 0) QApplication::clipboard()->setText(CellText(viewIndex));
}

QMenu* ListView::MakeContextMenu(const QModelIndex& viewIndex) {
  auto* menu = new QMenu(this);
  QAction* row = menu->addAction(QStringLiteral("复制行"), this, &ListView::CopySelectedRows);
  row->setShortcut(QKeySequence::Copy);
  row->setEnabled(selectionModel()->hasSelection());
  QAction* all = menu->addAction(QStringLiteral("复制全部"), this, &ListView::CopyAllRows);
  all->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
  all->setEnabled(m_model->Columns() > 0);
  const QPersistentModelIndex cell(viewIndex);
  QAction* one = menu->addAction(QStringLiteral("复制单元格"), this, [this, cell] { CopyCell(cell); });
  one->setEnabled(SourceRow(viewIndex) >= 0);
  return menu;
}

void ListView::contextMenuEvent(QContextMenuEvent* event) {
  // The cell under the mouse, or the current one when the keyboard asked.
  const QModelIndex cell = event->reason() == QContextMenuEvent::Mouse ? indexAt(event->pos()) : currentIndex();
  QMenu* menu = MakeContextMenu(cell);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
  event->accept();
}

void ListView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Find)) {
    OpenFindBox();
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Escape && m_findBox && m_findBox->isVisible() && event->modifiers() == Qt::NoModifier) {
    CloseFindBox();
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_C && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier)) {
    CopyAllRows();
    event->accept();
    return;
  }
  if (event->matches(QKeySequence::Copy)) {
    CopySelectedRows();
    event->accept();
    return;
  }
  if (MoveByRows(event)) {
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

bool ListView::MoveByRows(const QKeyEvent* event) {
  // Home and End go to the first and the last row (a table's own Home and End
  // go along the row); the first Down into a list with no row selected
  // selects the first row, not the one after the current cell.
  const int rows = model()->rowCount();
  if (rows == 0 || event->modifiers() != Qt::NoModifier) return false;
  int row;
  switch (event->key()) {
    case Qt::Key_Home:
      row = 0;
      break;
    case Qt::Key_End:
      row = rows - 1;
      break;
    case Qt::Key_Down:
      if (selectionModel()->hasSelection()) return false;
      row = 0;
      break;
    default:
      return false;
  }
  const QModelIndex index = model()->index(row, std::max(0, currentIndex().column()));
  setCurrentIndex(index);
  scrollTo(index);
  return true;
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

void ListView::mouseDoubleClickEvent(QMouseEvent* event) {
  QTableView::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid()) Notify(NM_DBLCLK);
}
