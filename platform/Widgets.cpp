#include "Widgets.h"

#include <QCloseEvent>
#include <QApplication>
#include <QKeyEvent>
#include <QFile>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionFrame>
#include <QStyleOptionTabWidgetFrame>
#include <QValidator>
#include <algorithm>
#include <optional>

#include "Gdi.h"
#include "MultiByteLength.h"
#include "WindowPlacement.h"
#include "Shell.h"
#include "Wnd.h"

// ---- key pre-translation -------------------------------------------------------

namespace {

// Offers every key press to the windows from the focus window up to its
// top-level window (PreTranslateMessage) before the focus widget gets it.
class KeyRouter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::KeyPress || !o->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(o);
    // An ignored key travels on to the parents of its first receiver; it is
    // offered once, when it arrives at the focus widget (or, without one, at
    // its first receiver).
    QWidget* first = QWidget::keyboardGrabber() ? QWidget::keyboardGrabber() : QApplication::focusWidget();
    if (first != nullptr) {
      if (w != first) return false;
    } else if (e == m_lastEvent && m_lastReceiver && m_lastReceiver != w && w->isAncestorOf(m_lastReceiver)) {
      return false;
    }
    if (w->property(kWantsAllKeys).toBool()) return false;
    m_lastEvent = e;
    m_lastReceiver = w;
    const auto* k = static_cast<QKeyEvent*>(e);
    MSG msg;
    msg.hwnd = w;
    msg.message = WM_KEYDOWN;
    msg.wParam = VirtualKey(k->key());
    if (k->modifiers() & Qt::ShiftModifier) msg.modifiers |= MK_SHIFT;
    if (k->modifiers() & Qt::ControlModifier) msg.modifiers |= MK_CONTROL;
    if (k->modifiers() & Qt::AltModifier) msg.modifiers |= MK_ALT;
    for (QWidget* p = w; p != nullptr; p = p->isWindow() ? nullptr : p->parentWidget()) {
      if (CWnd* c = CWnd::FromHandlePermanent(p); c && c->PreTranslateMessage(&msg)) return true;
    }
    return false;
  }

 private:
  static uintptr_t VirtualKey(int key) {
    switch (key) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        return VK_RETURN;
      case Qt::Key_Escape:
        return VK_ESCAPE;
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
        return VK_TAB;
      case Qt::Key_PageUp:
        return VK_PRIOR;
      case Qt::Key_PageDown:
        return VK_NEXT;
      default:
        // Letters and digits have the codes of their virtual keys.
        return (key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z) ? uintptr_t(key) : 0;
    }
  }

  const QEvent* m_lastEvent = nullptr;
  QPointer<QWidget> m_lastReceiver;
};

void InstallKeyRouter() {
  static QPointer<KeyRouter> router;
  if (router || QApplication::instance() == nullptr) return;
  router = new KeyRouter(QApplication::instance());
  QApplication::instance()->installEventFilter(router);
}

}  // namespace

// ---- DialogWidget -------------------------------------------------------------

DialogWidget::DialogWidget(CWnd* owner, QWidget* parent, bool child)
    : QDialog(parent, child ? Qt::Widget : Qt::Dialog), m_owner(owner), m_child(child) {
  InstallKeyRouter();
  setSizeGripEnabled(false);
  if (child) setWindowFlags(Qt::Widget);  // QDialog makes itself a window otherwise
}

DialogWidget::~DialogWidget() {
  if (m_owner) m_owner->WidgetDestroyed();
}

void DialogWidget::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  m_layout.Apply(size());
}

void DialogWidget::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  if (!event->spontaneous() && !m_settingsKey.isEmpty()) SaveWindowSize(this, m_settingsKey);
}

void DialogWidget::keyPressEvent(QKeyEvent* event) {
  if (m_child || m_owner == nullptr || event->modifiers() & ~(Qt::KeypadModifier)) {
    QWidget::keyPressEvent(event);  // pages leave Enter and Esc to the window that holds them
    return;
  }
  switch (event->key()) {
    case Qt::Key_Escape:
      m_owner->OnCommand(2 /* IDCANCEL */, 0);
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      m_owner->OnCommand(m_defaultId ? m_defaultId : 1 /* IDOK */, 0);
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

void DialogWidget::closeEvent(QCloseEvent* event) {
  event->ignore();  // the window's WM_CLOSE handling decides
  if (m_owner) m_owner->SendClose();
}

namespace {

// The bytes of a local file's path from a "file:" URI of a uri-list, or
// nothing for other URIs. The path keeps its bytes as they are: a name that is
// not UTF-8 (a Latin-1 "café.exe") still names its file.
std::optional<std::string> LocalPath(QByteArrayView uri) {
  if (!uri.startsWith("file:")) return std::nullopt;
  QByteArrayView rest = uri.sliced(5);
  if (rest.startsWith("//")) {
    rest = rest.sliced(2);
    const qsizetype slash = rest.indexOf('/');
    if (slash < 0) return std::nullopt;
    const QByteArrayView host = rest.first(slash);
    if (!host.isEmpty() && host != "localhost") return std::nullopt;  // a file on another machine
    rest = rest.sliced(slash);
  }
  const QByteArray bytes = QByteArray::fromPercentEncoding(rest.toByteArray());
  if (bytes.isEmpty()) return std::nullopt;
  return bytes.toStdString();
}

// The local files of a drop, whole paths as bytes, in the order given.
std::vector<std::string> LocalFiles(const QMimeData* data) {
  std::vector<std::string> files;
  if (data == nullptr) return files;
  // The uri-list as the source wrote it (RFC 2483): QUrl would turn bytes
  // that are not UTF-8 into replacement characters.
  const QByteArray list = data->data(QStringLiteral("text/uri-list"));
  if (!list.isEmpty()) {
    for (const QByteArray& raw : list.split('\n')) {
      const QByteArray line = raw.trimmed();
      if (line.isEmpty() || line.startsWith('#')) continue;
      if (auto path = LocalPath(line)) files.push_back(std::move(*path));
    }
    return files;
  }
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) files.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
  return files;
}

}  // namespace

void DialogWidget::dragEnterEvent(QDragEnterEvent* event) {
  if (!LocalFiles(event->mimeData()).empty()) event->acceptProposedAction();
}

void DialogWidget::dragMoveEvent(QDragMoveEvent* event) {
  if (!LocalFiles(event->mimeData()).empty()) event->acceptProposedAction();
}

void DialogWidget::dropEvent(QDropEvent* event) {
  CDropFiles drop{LocalFiles(event->mimeData())};
  if (drop.files.empty() || m_owner == nullptr) return;
  event->acceptProposedAction();
  m_owner->SendDropFiles(&drop);
}

namespace {

UINT MouseFlags(const QMouseEvent* e) {
  UINT f = 0;
  if (e->buttons() & Qt::LeftButton) f |= 0x01;
  if (e->buttons() & Qt::RightButton) f |= 0x02;
  if (e->modifiers() & Qt::ShiftModifier) f |= 0x04;
  if (e->modifiers() & Qt::ControlModifier) f |= 0x08;
  return f;
}

}  // namespace

void DialogWidget::mouseMoveEvent(QMouseEvent* event) {
  if (m_owner == nullptr) return;
  unsetCursor();  // the class cursor, until the handler sets another
  const QPoint p = event->position().toPoint();
  MouseDispatch scope(this);
  m_owner->SendMouse(MessageEntry::Kind::MouseMove, MouseFlags(event), CPoint(p.x(), p.y()));
}

void DialogWidget::mousePressEvent(QMouseEvent* event) {
  if (m_owner == nullptr || event->button() != Qt::LeftButton) return QDialog::mousePressEvent(event);
  const QPoint p = event->position().toPoint();
  MouseDispatch scope(this);
  m_owner->SendMouse(MessageEntry::Kind::LButtonDown, MouseFlags(event), CPoint(p.x(), p.y()));
}

// ---- StaticWidget -----------------------------------------------------------

QFont FittingFont(const QFont& font, const QString& text, int width) {
  constexpr double kSmallest = 5.0;  // points
  QFont f = font;
  if (width <= 0 || QFontMetrics(f).horizontalAdvance(text) <= width) return f;
  double size = f.pointSizeF() > 0 ? f.pointSizeF() : 9.0;
  while (size > kSmallest) {
    size = std::max(kSmallest, size - 0.25);
    f.setPointSizeF(size);
    if (QFontMetrics(f).horizontalAdvance(text) <= width) break;
  }
  return f;
}

StaticWidget::StaticWidget(QWidget* parent) : QLabel(parent) {
  // A framed label would indent its text from the top as well; the text
  // keeps to the top, as a static's does.
  setIndent(0);
}

void StaticWidget::paintEvent(QPaintEvent* event) {
  if (const QPixmap pm = pixmap(); !pm.isNull()) {
    // A picture at its own size from the top left, or smaller to fit.
    QPainter p(this);
    drawFrame(&p);
    const QRect r = contentsRect();
    const QSize own = pm.deviceIndependentSize().toSize();
    const QSize size = own.width() <= r.width() && own.height() <= r.height() ? own : own.scaled(r.size(), Qt::KeepAspectRatio);
    p.setRenderHint(QPainter::SmoothPixmapTransform, size != own);
    p.drawPixmap(QRect(r.topLeft(), size), pm);
    return;
  }
  CWnd* bound = CWnd::FromHandlePermanent(this);
  const MessageEntry* entry =
      bound ? bound->GetMessageMap()->Find(MessageEntry::Kind::CtlColorReflect) : nullptr;
  const QRect r =
      contentsRect().adjusted(margin() + m_sidePadding, margin(), -margin() - m_sidePadding, -margin());
  if (m_endEllipsis && entry == nullptr) {
    // Its beginning always shows; the tooltip has the rest.
    QString line = text();
    while (line.endsWith(QLatin1Char('\n'))) line.chop(1);
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString shown = fontMetrics().elidedText(line, Qt::ElideRight, r.width());
    setToolTip(shown == line ? QString() : line);
    QPainter p(this);
    drawFrame(&p);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(r, int(alignment() & ~Qt::AlignVertical_Mask) | Qt::AlignTop | Qt::TextSingleLine, shown);
    return;
  }
  // One line that does not fit is drawn smaller, whole.
  const QString t = text();
  const bool oneLine = !t.isEmpty() && !t.contains(QLatin1Char('\n')) && pixmap().isNull() &&
                       r.height() < 2 * fontMetrics().height();
  const bool fits = !oneLine || fontMetrics().horizontalAdvance(t) <= r.width();
  if (entry == nullptr && fits && m_sidePadding == 0) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter p(this);
  int flags = int(alignment()) | Qt::TextExpandTabs | (wordWrap() ? Qt::TextWordWrap : 0);
  if (!fits) {
    p.setFont(FittingFont(font(), t, r.width()));
    flags = (flags & ~(Qt::AlignTop | Qt::TextWordWrap)) | Qt::AlignVCenter;
  }
  COLORREF textColor = 0;
  bool textSet = false;
  if (entry != nullptr) {
    // The control chooses its colours: text and background from the context,
    // the rest of the control filled with the brush it returns.
    CDC dc;
    HBRUSH brush = entry->onCtlColor(bound, &dc, CTLCOLOR_STATIC);
    if (brush && brush->IsCreated()) p.fillRect(rect(), ColorOf(brush->Color()));
    if (dc.BkSet()) p.fillRect(p.fontMetrics().boundingRect(r, flags, t), ColorOf(dc.BkColor()));
    textColor = dc.TextColor();
    textSet = true;
  }
  drawFrame(&p);
  // A selection in a one-line text (a value the user can select),
  // highlighted as a label does.
  QRect selection;
  if (oneLine && hasSelectedText()) {
    const QFontMetrics fm = p.fontMetrics();
    const QRect box = fm.boundingRect(r, flags, t);
    const int start = selectionStart();
    selection = QRect(box.left() + fm.horizontalAdvance(t.left(start)), box.top(),
                      fm.horizontalAdvance(t.mid(start, selectedText().size())), box.height());
    p.fillRect(selection, palette().color(QPalette::Active, QPalette::Highlight));
  }
  p.setPen(textSet ? ColorOf(textColor) : palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                                          QPalette::WindowText));
  p.drawText(r, flags, t);
  if (!selection.isEmpty()) {
    p.setClipRect(selection);
    p.setPen(palette().color(QPalette::Active, QPalette::HighlightedText));
    p.drawText(r, flags, t);
  }
}

// ---- GroupBoxWidget -----------------------------------------------------------

void GroupBoxWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QFontMetrics fm = fontMetrics();
  const QString t = title();
  // An etched frame whose top line runs through the middle of the title's
  // line, broken where the title stands.
  const int top = fm.height() / 2, pad = 2;
  const int textLeft = fm.averageCharWidth(), textRight = textLeft + fm.horizontalAdvance(t);
  const auto frame = [&](int d, const QColor& c) {
    const int l = d, tp = top + d, r = width() - 2 + d, b = height() - 2 + d;
    p.setPen(c);
    if (t.isEmpty()) {
      p.drawLine(l, tp, r, tp);
    } else {
      p.drawLine(l, tp, textLeft - pad - 1, tp);
      p.drawLine(textRight + pad, tp, r, tp);
    }
    p.drawLine(l, tp, l, b);
    p.drawLine(l, b, r, b);
    p.drawLine(r, tp, r, b);
  };
  frame(0, palette().color(QPalette::Mid));
  frame(1, palette().color(QPalette::Light));
  if (t.isEmpty()) return;
  p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  p.drawText(QRect(textLeft, 0, textRight - textLeft, fm.height()), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
             t);
}

// ---- TabCtrlWidget ----------------------------------------------------------

TabCtrlWidget::TabCtrlWidget(QWidget* parent) : QWidget(parent), m_bar(new QTabBar(this)) {
  m_bar->setDrawBase(false);
  m_bar->setExpanding(false);
  m_bar->setUsesScrollButtons(true);
}

QRect TabCtrlWidget::DisplayRect() const {
  // Two pixels inside the frame, below the tabs, whatever the font makes of them.
  return QRect(2, m_bar->sizeHint().height() + 1, width() - 4, height() - m_bar->sizeHint().height() - 3);
}

void TabCtrlWidget::resizeEvent(QResizeEvent*) {
  m_bar->setGeometry(0, 0, width(), m_bar->sizeHint().height());
  for (QObject* o : children())
    if (auto* page = qobject_cast<QDialog*>(o)) page->setGeometry(DisplayRect());
}

void TabCtrlWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QStyleOptionTabWidgetFrame frame;
  frame.initFrom(this);
  const int top = m_bar->sizeHint().height() - 1;
  frame.rect = QRect(0, top, width(), height() - top);
  frame.tabBarSize = m_bar->sizeHint();
  frame.tabBarRect = QRect(0, 0, m_bar->sizeHint().width(), m_bar->sizeHint().height());
  frame.shape = QTabBar::RoundedNorth;
  frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &p, this);
}

// ---- EditWidget ---------------------------------------------------------------

namespace {

class ByteLimitValidator : public QValidator {
 public:
  ByteLimitValidator(int limit, QObject* parent) : QValidator(parent), m_limit(limit) {}
  State validate(QString& input, int&) const override {
    const QByteArray utf8 = input.toUtf8();
    return MultiByteLength({utf8.constData(), static_cast<size_t>(utf8.size())}) > static_cast<size_t>(m_limit) ? Invalid
                                                                                                               : Acceptable;
  }

 private:
  int m_limit;
};

}  // namespace

EditWidget::EditWidget(const QString& text, QWidget* parent) : QLineEdit(text, parent) {
  connect(this, &QLineEdit::textChanged, this, [this] { FitText(); });
}

void EditWidget::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  FitText();
}

void EditWidget::changeEvent(QEvent* event) {
  QLineEdit::changeEvent(event);
  if (event->type() == QEvent::FontChange && !m_fitting) {
    m_haveFont = false;  // set anew from outside: fitting starts from it
    FitText();
  } else if (event->type() == QEvent::ReadOnlyChange) {
    FitText();
  }
}

void EditWidget::FitText() {
  if (m_fitting) return;
  m_fitting = true;
  if (!m_haveFont) {
    m_font = font();
    m_haveFont = true;
  }
  QFont wanted = m_font;
  if (isReadOnly()) {
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    const QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &opt, this);
    const QMargins m = textMargins();
    wanted = FittingFont(m_font, text(), area.width() - m.left() - m.right() - 2 * 2 - 1);
  }
  if (font() != wanted) setFont(wanted);
  m_fitting = false;
}

void EditWidget::SetByteLimit(int n) {
  m_byteLimit = n > 0 ? n : 0;
  delete validator();
  setValidator(m_byteLimit ? new ByteLimitValidator(m_byteLimit, this) : nullptr);
}
