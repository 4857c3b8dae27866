/*
 * Binds CWnd objects to Qt widgets through a dynamic property that holds the object's address, and
 * carries framework calls over to each widget's kind. A widget with no bound object gets a
 * temporary wrapper of a matching class, kept by the nearest ancestor that has an object until
 * that ancestor's widget is destroyed. Control ids live in a second property, and lookups by id
 * scan only direct, non-window children. Commands, notifications, drops, closes and mouse messages
 * go through the class's message map, while MouseDispatch sets which widget SetCursor acts on for
 * the span of a mouse handler.
 */
#include "Wnd.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVariant>

#include "Controls.h"
#include "Gdi.h"
#include "ListCtrl.h"
#include "ListView.h"
#include "TreeCtrl.h"
#include "TreeView.h"
#include "VisibleText.h"
#include "Widgets.h"

namespace {

// The first property holds a non-owning void* to the bound CWnd, and the second holds the control
// id as an int.
constexpr const char* kWndProperty = "quillet.cwnd";
constexpr const char* kIdProperty = "quillet.id";

// Null outside a mouse dispatch.
QWidget* g_mouseWidget = nullptr;

// A wrapper of the control's kind for a widget that no object is bound to.
std::unique_ptr<CWnd> MakeWrapper(QWidget* w) {
  // A widget that matches none of these gets a plain CWnd, which still offers the generic text,
  // show and geometry calls.
  if (dynamic_cast<ListView*>(w)) return std::make_unique<CListCtrl>();
  if (dynamic_cast<TreeView*>(w)) return std::make_unique<CTreeCtrl>();
  if (dynamic_cast<TabCtrlWidget*>(w)) return std::make_unique<CTabCtrl>();
  if (dynamic_cast<QLineEdit*>(w) || dynamic_cast<QPlainTextEdit*>(w)) return std::make_unique<CEdit>();
  if (dynamic_cast<QAbstractButton*>(w)) return std::make_unique<CButton>();
  if (dynamic_cast<QLabel*>(w)) return std::make_unique<CStatic>();
  return std::make_unique<CWnd>();
}

}  // namespace

const MessageMap* CWnd::GetThisMessageMap() {
  // The base map has no parent and no entries, so every lookup that climbs this far finds nothing.
  static const MessageMap map{nullptr, {}};
  return &map;
}

const MessageMap* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

CWnd::~CWnd() {
  QWidget* w = m_hWnd.data();
  if (w == nullptr) return;
  if (m_bOwnsWidget) {
    // The dialog widget forgets its owner before deletion, so it holds no pointer to an object
    // that is being destroyed.
    if (auto* dw = dynamic_cast<DialogWidget*>(w)) dw->DetachOwner();
    m_bOwnsWidget = false;
    delete w;
  } else if (FromHandlePermanent(w) == this) {
    // The property is cleared only when it still names this object, so a widget since bound to
    // another CWnd keeps that binding.
    w->setProperty(kWndProperty, QVariant());
  }
}

CWnd* CWnd::FromHandlePermanent(const QWidget* w) {
  if (w == nullptr) return nullptr;
  const QVariant v = w->property(kWndProperty);
  return v.isValid() ? static_cast<CWnd*>(v.value<void*>()) : nullptr;
}

CWnd* CWnd::FromHandle(QWidget* w) {
  if (w == nullptr) return nullptr;
  if (CWnd* p = FromHandlePermanent(w)) return p;
  // The wrapper lives with the nearest window that has an object.
  CWnd* holder = nullptr;
  for (QWidget* a = w->parentWidget(); a && !holder; a = a->parentWidget()) holder = FromHandlePermanent(a);
  if (holder == nullptr) return nullptr;
  auto& slot = holder->m_temps[w];
  // The slot is reused unless it is empty or its wrapper no longer holds this widget; in those
  // cases a fresh wrapper of the widget's current kind replaces it.
  if (!slot || slot->GetSafeHwnd() != w) {
    slot = MakeWrapper(w);
    slot->m_hWnd = w;
  }
  // The holder keeps ownership, so the pointer stays good only until the holder's temporary
  // wrappers are cleared or this slot is replaced.
  return slot.get();
}

void CWnd::SubclassWindow(QWidget* w) {
  m_hWnd = w;
  // Binding does not take ownership; a null widget just leaves the handle null.
  if (w) w->setProperty(kWndProperty, QVariant::fromValue(static_cast<void*>(this)));
}

void CWnd::AttachOwned(QWidget* w) {
  SubclassWindow(w);
  // Owned widgets are deleted by this object's destructor.
  m_bOwnsWidget = true;
}

QWidget* CWnd::UnsubclassWindow() {
  QWidget* w = m_hWnd.data();
  if (w && FromHandlePermanent(w) == this) w->setProperty(kWndProperty, QVariant());
  m_hWnd = nullptr;
  m_bOwnsWidget = false;
  return w;
}

// Drops the handle, the ownership and the temporary wrappers, which all stand for descendants of
// the destroyed widget.
void CWnd::WidgetDestroyed() {
  m_hWnd = nullptr;
  m_bOwnsWidget = false;
  m_temps.clear();
  PostNcDestroy();  // may delete this
}

// ---- children by id -----------------------------------------------------------

void SetControlId(QWidget* w, int id) { w->setProperty(kIdProperty, id); }

// Returns 0 both for no id and for id 0, which is why FindControl also checks that the property
// exists.
int ControlId(const QWidget* w) {
  const QVariant v = w ? w->property(kIdProperty) : QVariant();
  return v.isValid() ? v.toInt() : 0;
}

// Only the direct parent's object is told; the result written by the handler is discarded.
void NotifyDialog(QWidget* w, int code) {
  QWidget* dialog = w ? w->parentWidget() : nullptr;
  CWnd* owner = dialog ? CWnd::FromHandlePermanent(dialog) : nullptr;
  if (owner == nullptr) return;
  NMHDR header{w, ControlId(w), code};
  LRESULT result = 0;
  owner->OnNotify(header.idFrom, code, &header, &result);
}

QWidget* FindControl(const QWidget* parent, int id) {
  if (parent == nullptr) return nullptr;
  for (QObject* o : parent->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    // Top-level windows are skipped, so child dialogs that are windows never match; the first
    // match in child order wins.
    if (w && !w->isWindow() && ControlId(w) == id && w->property(kIdProperty).isValid()) return w;
  }
  return nullptr;
}

// Returns null when there is no window or no child with that id, since FromHandle(nullptr) is
// null.
CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(FindControl(GetSafeHwnd(), id)); }

int CWnd::GetDlgCtrlID() const { return ControlId(GetSafeHwnd()); }

void CWnd::SetDlgItemText(int id, const std::string& text) {
  if (CWnd* c = GetDlgItem(id)) c->SetWindowText(text);
}

std::string CWnd::GetDlgItemText(int id) const {
  CWnd* c = GetDlgItem(id);
  return c ? c->GetWindowText() : std::string();
}

// ---- the window itself ----------------------------------------------------------

void CWnd::SetWindowText(const std::string& text) {
  QWidget* w = GetSafeHwnd();
  if (w == nullptr) return;
  const QString t = QString::fromStdString(text);
  // Labels and one-line fields may show names read from a file: their
  // controls are spelled out (a label keeps its line breaks).
  if (auto* l = dynamic_cast<QLabel*>(w)) l->setText(VisibleText(text, true));
  else if (auto* b = dynamic_cast<QAbstractButton*>(w)) b->setText(t);
  else if (auto* e = dynamic_cast<QLineEdit*>(w)) e->setText(VisibleText(text));
  else if (auto* m = dynamic_cast<QPlainTextEdit*>(w)) m->setPlainText(t);
  else if (auto* g = dynamic_cast<QGroupBox*>(w)) g->setTitle(t);
  else w->setWindowTitle(t);
}

// Returns what the widget shows, so labels and one-line fields give back the spelled-out text
// rather than what SetWindowText was given.
std::string CWnd::GetWindowText() const {
  QWidget* w = GetSafeHwnd();
  if (w == nullptr) return {};
  QString t;
  if (auto* l = dynamic_cast<QLabel*>(w)) t = l->text();
  else if (auto* b = dynamic_cast<QAbstractButton*>(w)) t = b->text();
  else if (auto* e = dynamic_cast<QLineEdit*>(w)) t = e->text();
  else if (auto* m = dynamic_cast<QPlainTextEdit*>(w)) t = m->toPlainText();
  else if (auto* g = dynamic_cast<QGroupBox*>(w)) t = g->title();
  else t = w->windowTitle();
  return t.toStdString();
}

// Returns the earlier visibility; every command other than SW_HIDE just shows the widget, so
// SW_SHOWNORMAL and SW_SHOW act alike.
BOOL CWnd::ShowWindow(int nCmdShow) {
  QWidget* w = GetSafeHwnd();
  if (w == nullptr) return FALSE;
  const BOOL wasVisible = w->isVisible();
  if (nCmdShow == SW_HIDE) {
    w->hide();
  } else {
    w->show();
  }
  return wasVisible;
}

BOOL CWnd::IsWindowVisible() const {
  QWidget* w = GetSafeHwnd();
  return w && w->isVisible();
}

BOOL CWnd::EnableWindow(BOOL bEnable) {
  QWidget* w = GetSafeHwnd();
  if (w == nullptr) return FALSE;
  // TRUE means the window was disabled before this call.
  const BOOL wasDisabled = !w->isEnabled();
  w->setEnabled(bEnable != 0);
  return wasDisabled;
}

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint) {
  QWidget* w = GetSafeHwnd();
  if (w == nullptr) return;
  w->setGeometry(x, y, nWidth, nHeight);
  if (bRepaint) w->update();
}

// Right and bottom lie outside the rectangle, so CRect(10, 20, 110, 70) moves the window to (10,
// 20) at a size of 100 by 50.
void CWnd::MoveWindow(const CRect& r, BOOL bRepaint) { MoveWindow(r.left, r.top, r.Width(), r.Height(), bRepaint); }

void CWnd::GetClientRect(CRect* rect) const {
  QWidget* w = GetSafeHwnd();
  *rect = w ? CRect(0, 0, w->width(), w->height()) : CRect();
}

void CWnd::GetWindowRect(CRect* rect) const {
  QWidget* w = GetSafeHwnd();
  if (w == nullptr) {
    *rect = CRect();
    return;
  }
  // Screen coordinates of the widget itself; for a top-level window that leaves out the frame the
  // window manager adds.
  const QPoint tl = w->mapToGlobal(QPoint(0, 0));
  *rect = CRect(tl.x(), tl.y(), tl.x() + w->width(), tl.y() + w->height());
}

void CWnd::ScreenToClient(CPoint* point) const {
  QWidget* w = GetSafeHwnd();
  if (w == nullptr) return;
  const QPoint p = w->mapFromGlobal(QPoint(point->x, point->y));
  *point = CPoint(p.x(), p.y());
}

void CWnd::ScreenToClient(CRect* rect) const {
  // Each corner is mapped on its own; with no window both stay unchanged.
  CPoint tl(rect->left, rect->top), br(rect->right, rect->bottom);
  ScreenToClient(&tl);
  ScreenToClient(&br);
  *rect = CRect(tl.x, tl.y, br.x, br.y);
}

void CWnd::ClientToScreen(CPoint* point) const {
  QWidget* w = GetSafeHwnd();
  if (w == nullptr) return;
  const QPoint p = w->mapToGlobal(QPoint(point->x, point->y));
  *point = CPoint(p.x(), p.y());
}

CWnd* CWnd::GetParent() const {
  QWidget* w = GetSafeHwnd();
  // An unbound parent yields a temporary wrapper, or null when no ancestor of it has an object.
  return w ? FromHandle(w->parentWidget()) : nullptr;
}

void CWnd::SetFont(CFont* pFont, BOOL bRedraw) {
  QWidget* w = GetSafeHwnd();
  if (w == nullptr) return;
  // A font that could not be made leaves the system font.
  w->setFont(pFont && pFont->IsCreated() ? pFont->Font() : QFont());
  if (bRedraw) w->update();
}

void CWnd::SetIcon(const QIcon& icon, BOOL) {
  // The icon goes to the enclosing top-level window, even when this is a control.
  if (QWidget* w = GetSafeHwnd()) w->window()->setWindowIcon(icon);
}

void CWnd::Invalidate(BOOL) {
  if (QWidget* w = GetSafeHwnd()) w->update();
}

BOOL CWnd::DestroyWindow() {
  QWidget* w = GetSafeHwnd();
  if (w == nullptr) return FALSE;
  // Destroyed once control returns to the event loop: the window may be in
  // the middle of handling one of its own events.
  w->hide();
  // Hidden first, so the window disappears at once even though its deletion waits.
  w->deleteLater();
  return TRUE;
}


// ---- message delivery ------------------------------------------------------------

BOOL CWnd::OnCommand(int id, int code) {
  // FALSE means the map has no entry, leaving the caller to treat the command as unhandled.
  const MessageEntry* e = GetMessageMap()->Find(MessageEntry::Kind::Command, id, code);
  if (e == nullptr) return FALSE;
  e->onCommand(this);
  return TRUE;
}

BOOL CWnd::OnNotify(int id, int code, NMHDR* pNMHDR, LRESULT* pResult) {
  const MessageEntry* e = GetMessageMap()->Find(MessageEntry::Kind::Notify, id, code);
  if (e == nullptr) return FALSE;
  e->onNotify(this, pNMHDR, pResult);
  return TRUE;
}

void CWnd::SendDropFiles(HDROP hDrop) {
  if (const MessageEntry* e = GetMessageMap()->Find(MessageEntry::Kind::DropFiles)) e->onDrop(this, hDrop);
}

void CWnd::SendClose() {
  // Without a close entry in the map, the default close runs.
  if (const MessageEntry* e = GetMessageMap()->Find(MessageEntry::Kind::Close)) e->onCommand(this);
  else DefaultClose();
}

void CWnd::SendMouse(MessageEntry::Kind kind, UINT nFlags, CPoint point) {
  if (const MessageEntry* e = GetMessageMap()->Find(kind)) e->onMouse(this, nFlags, point);
}

// The previous widget is saved, so nested dispatches restore it as each one ends.
MouseDispatch::MouseDispatch(QWidget* w) : m_previous(g_mouseWidget) { g_mouseWidget = w; }
MouseDispatch::~MouseDispatch() { g_mouseWidget = m_previous; }

void SetCursor(const QCursor& cursor) {
  // Has no effect outside a mouse dispatch.
  if (g_mouseWidget) g_mouseWidget->setCursor(cursor);
}
