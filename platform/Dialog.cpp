#include "Dialog.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>

#include "DialogLayout.h"
#include "WindowPlacement.h"

#include "Gdi.h"
#include "ListView.h"
#include "TreeView.h"
#include "Resources.h"
#include "WinApp.h"
#include "Widgets.h"

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() = default;

namespace {

bool HasEdge(const ControlTemplate& c) {
  return (c.style & (style::Sunken | style::Border)) || (c.exStyle & (exstyle::StaticEdge | exstyle::ClientEdge));
}

// A static or an edit that holds one line of text.
bool IsOneLine(const ControlTemplate& c, const QRect& g, const QFontMetrics& fm) {
  if (c.kind == ControlKind::Edit) return !(c.style & style::MultiLine);
  return c.kind == ControlKind::Static && g.height() < 2 * fm.height() && c.text.find('\n') == std::string::npos;
}

// A plain static without an edge, one line high.
bool IsOneLineLabel(const ControlTemplate& c, const QRect& g, const QFontMetrics& fm) {
  return c.kind == ControlKind::Static && !HasEdge(c) && IsOneLine(c, g, fm);
}

// The rectangle of a one-line label widened to its whole text: Latin glyphs of
// the fonts found here run a little wider than those the layouts were drawn
// with. It grows on the side its alignment leaves free, unless a control
// stands there; then on the other side; where neither is free, it keeps its
// rectangle and its text is drawn smaller to fit.
QRect LabelRect(const ControlTemplate& c, const QRect& g, int textWidth, const std::vector<QRect>& others) {
  const int extra = textWidth + 1 - g.width();
  if (extra <= 0) return g;
  const auto free = [&](const QRect& r) {
    return std::none_of(others.begin(), others.end(), [&](const QRect& o) { return o != g && o.intersects(r); });
  };
  if (c.style & style::Center) {
    const QRect r = g.adjusted(-extra / 2, 0, extra - extra / 2, 0);
    return free(r) ? r : g;
  }
  const QRect left = g.adjusted(-extra, 0, 0, 0), right = g.adjusted(0, 0, extra, 0);
  const QRect& first = (c.style & style::Right) ? left : right;
  const QRect& second = (c.style & style::Right) ? right : left;
  if (free(first)) return first;
  if (free(second)) return second;
  return g;
}

// A one-line control at least as tall as its text (and, for an edit, its
// frame) needs, grown evenly up and down where the template made it shorter.
QRect OneLineRect(const QRect& g, QWidget* w) {
  const int need = std::max(w->minimumSizeHint().height(), 0);
  if (g.height() >= need) return g;
  const int grow = need - g.height();
  return g.adjusted(0, -(grow / 2), 0, grow - grow / 2);
}

Qt::Alignment StaticAlignment(uint32_t s) {
  Qt::Alignment a = Qt::AlignTop;
  if (s & style::Center) a |= Qt::AlignHCenter;
  else if (s & style::Right) a |= Qt::AlignRight;
  else a |= Qt::AlignLeft;
  return a;
}

void ApplyEdges(QFrame* f, const ControlTemplate& c) {
  if (c.exStyle & exstyle::ClientEdge) {
    f->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    f->setLineWidth(2);
  } else if (c.exStyle & exstyle::StaticEdge || c.style & style::Sunken) {
    f->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    f->setLineWidth(1);
  } else if (c.style & style::Border) {
    f->setFrameStyle(QFrame::Box | QFrame::Plain);
    f->setLineWidth(1);
  } else {
    f->setFrameStyle(QFrame::NoFrame);
  }
}

// How a control follows the size of its dialog: lists, trees, tab controls,
// multi-line edits and pictures drawn by the program grow, a framed one-line
// field as wide as most of the dialog grows across, a group box takes the
// controls it frames along.
DialogLayout::Sizing SizingOf(const ControlTemplate& c, const DialogTemplate& t) {
  if (c.kind == ControlKind::GroupBox) return DialogLayout::Sizing::kFrame;
  if (c.kind == ControlKind::ListView || c.kind == ControlKind::TreeView || c.kind == ControlKind::TabControl ||
      (c.kind == ControlKind::Edit && c.style & style::MultiLine) || (c.kind == ControlKind::Picture && c.text.empty()))
    return DialogLayout::Sizing::kGrows;
  if ((c.kind == ControlKind::Static || c.kind == ControlKind::Edit) && HasEdge(c) && 3 * c.cx >= 2 * t.cx &&
      c.text.find('\n') == std::string::npos)
    return DialogLayout::Sizing::kGrowsAcross;
  // A line that gives way to "…" shows more of itself as the dialog widens.
  if (c.kind == ControlKind::Static && (c.style & style::EndEllipsis)) return DialogLayout::Sizing::kGrowsAcross;
  return DialogLayout::Sizing::kFixed;
}

}  // namespace

bool CDialog::Build(const DialogTemplate& t, QWidget* parent, bool child) {
  auto* dw = new DialogWidget(this, parent, child);
  AttachOwned(dw);
  dw->setFont(MakeFont(QString::fromUtf8(t.fontFace.data(), static_cast<qsizetype>(t.fontFace.size())), t.pointSize));
  m_units = DialogUnits(dw->font());
  if (!child) {
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if (t.style & style::Caption) flags |= Qt::WindowTitleHint;
    if (t.style & style::SysMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (t.style & style::MinimizeBox) flags |= Qt::WindowMinimizeButtonHint;
    if (t.style & style::MaximizeBox) flags |= Qt::WindowMaximizeButtonHint;
    if (t.exStyle & exstyle::AppWindow) flags = (flags & ~Qt::Dialog) | Qt::Window;
    dw->setWindowFlags(flags);
    dw->setWindowTitle(QString::fromUtf8(t.caption.data(), static_cast<qsizetype>(t.caption.size())));
  }
  dw->setAcceptDrops((t.exStyle & exstyle::AcceptFiles) != 0);
  const QRect r = m_units.Rect(t.x, t.y, t.cx, t.cy);
  if (child) {
    dw->setGeometry(r);
  } else if (t.style & style::ThickFrame) {
    dw->setMinimumSize(r.size());  // the template's layout is the smallest the window gets
    dw->resize(r.size());
    if (t.exStyle & exstyle::AppWindow) {
      // The application's window comes back at the size it was left at.
      const QString key = QStringLiteral("window%1").arg(t.id);
      dw->SetSettingsKey(key);
      dw->SetSizeRestored(RestoreWindowSize(dw, key));
    }
  } else {
    dw->setFixedSize(r.size());
  }
  if (GetMessageMap()->Find(MessageEntry::Kind::MouseMove)) dw->setMouseTracking(true);

  struct Made {
    const ControlTemplate* c;
    QWidget* w;
    QRect rect;
  };
  std::vector<Made> made;
  for (const ControlTemplate& c : t.controls) {
    const QString text = QString::fromUtf8(c.text.data(), static_cast<qsizetype>(c.text.size()));
    QWidget* w = nullptr;
    const int id = c.id;
    switch (c.kind) {
      case ControlKind::Static: {
        auto* l = new StaticWidget(dw);
        l->setTextFormat(Qt::PlainText);
        l->setText(text);
        l->setAlignment(StaticAlignment(c.style));
        l->setWordWrap(!(c.style & (style::NoWordWrap | style::Center | style::Right | style::EndEllipsis)));
        l->SetEndEllipsis(c.style & style::EndEllipsis);
        ApplyEdges(l, c);
        if (HasEdge(c)) l->SetSidePadding(2);  // text clear of the edge, left and right only
        if (!(c.style & style::Notify)) l->setAttribute(Qt::WA_TransparentForMouseEvents);
        w = l;
        break;
      }
      case ControlKind::Picture: {
        auto* l = new StaticWidget(dw);
        if (!text.isEmpty()) l->setPixmap(ResourceBitmap(text.toInt()));
        ApplyEdges(l, c);
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        w = l;
        break;
      }
      case ControlKind::GroupBox:
        w = new GroupBoxWidget(text, dw);
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
        break;
      case ControlKind::PushButton: {
        auto* b = new QPushButton(text, dw);
        b->setAutoDefault(true);
        if (c.style & style::DefPushButton) {
          b->setDefault(true);
          dw->SetDefaultButtonId(id);
        }
        QObject::connect(b, &QPushButton::clicked, dw, [this, id] { OnCommand(id, BN_CLICKED); });
        w = b;
        break;
      }
      case ControlKind::CheckBox: {
        auto* b = new QCheckBox(text, dw);
        QObject::connect(b, &QCheckBox::clicked, dw, [this, id] { OnCommand(id, BN_CLICKED); });
        w = b;
        break;
      }
      case ControlKind::Edit: {
        if (c.style & style::MultiLine) {
          auto* e = new QPlainTextEdit(text, dw);
          e->setReadOnly(c.style & style::ReadOnly);
          // As a multi-line edit: lines wrap at the edge unless it scrolls across.
          e->setLineWrapMode(c.style & style::AutoHScroll ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
          e->setFrameStyle(c.style & style::Border || c.exStyle & exstyle::ClientEdge ? QFrame::StyledPanel | QFrame::Sunken
                                                                                     : QFrame::NoFrame);
          w = e;
          break;
        }
        auto* e = new EditWidget(text, dw);
        e->setAlignment(c.style & style::Center ? Qt::AlignCenter : (c.style & style::Right ? Qt::AlignRight : Qt::AlignLeft));
        e->setReadOnly(c.style & style::ReadOnly);
        e->setFrame(c.style & style::Border || c.exStyle & exstyle::ClientEdge);
        w = e;
        break;
      }
      case ControlKind::ListView: {
        auto* v = new ListView(dw, c.style & style::SingleSel);
        if (!(c.style & style::Border) && !(c.exStyle & exstyle::ClientEdge)) v->setFrameStyle(QFrame::NoFrame);
        w = v;
        break;
      }
      case ControlKind::TreeView: {
        auto* v = new TreeView(dw);
        if (!(c.style & style::Border) && !(c.exStyle & exstyle::ClientEdge)) v->setFrameStyle(QFrame::NoFrame);
        w = v;
        break;
      }
      case ControlKind::TabControl: {
        auto* tab = new TabCtrlWidget(dw);
        QObject::connect(tab->Bar(), &QTabBar::currentChanged, dw, [this, id, tab](int) {
          NMHDR h{tab, id, TCN_SELCHANGE};
          LRESULT result = 0;
          OnNotify(id, TCN_SELCHANGE, &h, &result);
        });
        w = tab;
        break;
      }
    }
    if (id >= 0) SetControlId(w, id);
    if (!(c.style & style::TabStop) && c.kind != ControlKind::ListView && c.kind != ControlKind::TreeView)
      w->setFocusPolicy(Qt::NoFocus);
    w->setVisible((c.style & style::Visible) != 0);
    if (c.kind == ControlKind::GroupBox) w->lower();  // group boxes lie beneath the controls they frame
    made.push_back({&c, w, m_units.Rect(c.x, c.y, c.cx, c.cy)});
  }

  // Where dialog units become pixels: pictures take their own size, one-line
  // labels their whole text, one-line controls the height their text needs.
  std::vector<QRect> others;
  for (const Made& m : made)
    if (m.c->kind != ControlKind::GroupBox) others.push_back(m.rect);
  DialogLayout& layout = dw->Layout();
  layout.SetBaseSize(r.size());
  for (Made& m : made) {
    const QFontMetrics fm = m.w->fontMetrics();
    if (m.c->kind == ControlKind::Picture && !static_cast<QLabel*>(m.w)->pixmap().isNull()) {
      m.rect = QRect(m.rect.topLeft(), static_cast<QLabel*>(m.w)->pixmap().size());
    } else {
      if (IsOneLineLabel(*m.c, m.rect, fm))
        m.rect = LabelRect(*m.c, m.rect, fm.horizontalAdvance(static_cast<QLabel*>(m.w)->text()), others);
      if (IsOneLine(*m.c, m.rect, fm)) m.rect = OneLineRect(m.rect, m.w);
    }
    m.w->setGeometry(m.rect);
    layout.Add(m.w, m.rect, SizingOf(*m.c, t));
  }
  return true;
}

int CDialog::DoModal() {
  const DialogTemplate* t = FindDialogTemplate(static_cast<int>(m_nIDTemplate));
  if (t == nullptr || GetSafeHwnd() != nullptr) return -1;
  CWnd* owner = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
  if (owner == this) owner = nullptr;
  Build(*t, owner ? owner->GetSafeHwnd() : nullptr, false);
  auto* dw = static_cast<DialogWidget*>(GetSafeHwnd());
  dw->setModal(true);
  OnInitDialog();
  m_bModal = true;
  m_nModalResult = -1;
  const int r = dw->exec();
  m_bModal = false;
  const int result = m_nModalResult != -1 ? m_nModalResult : (r == QDialog::Accepted ? IDOK : IDCANCEL);
  // The window goes now; this object stays for the caller to read its members.
  if (QWidget* w = GetSafeHwnd()) {
    static_cast<DialogWidget*>(w)->DetachOwner();
    UnsubclassWindow();
    delete w;
  }
  return result;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
  m_nIDTemplate = nIDTemplate;
  if (pParentWnd) m_pParentWnd = pParentWnd;
  const DialogTemplate* t = FindDialogTemplate(static_cast<int>(nIDTemplate));
  if (t == nullptr || GetSafeHwnd() != nullptr) return FALSE;
  const bool child = (t->style & style::Child) != 0;
  QWidget* parent = nullptr;
  if (child) {
    if (m_pParentWnd == nullptr || m_pParentWnd->GetSafeHwnd() == nullptr) return FALSE;
    parent = m_pParentWnd->GetSafeHwnd();
  } else {
    CWnd* owner = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    if (owner && owner != this) parent = owner->GetSafeHwnd();
  }
  Build(*t, parent, child);
  OnInitDialog();
  if (t->style & style::Visible) ShowWindow(SW_SHOW);
  return TRUE;
}

bool CDialog::SizeRestored() const {
  auto* dw = dynamic_cast<DialogWidget*>(GetSafeHwnd());
  return dw && dw->SizeRestored();
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
  if (GetSafeHwnd() == nullptr) return FALSE;
  CDataExchange dx(this, bSaveAndValidate);
  DoDataExchange(&dx);
  return !dx.Failed();
}

void CDialog::EndDialog(int nResult) {
  QWidget* w = GetSafeHwnd();
  if (w == nullptr) return;
  if (m_bModal) {
    m_nModalResult = nResult;
    static_cast<QDialog*>(w)->done(nResult == IDOK ? QDialog::Accepted : QDialog::Rejected);
  } else {
    DestroyWindow();
  }
}

BOOL CDialog::OnCommand(int id, int code) {
  if (CWnd::OnCommand(id, code)) return TRUE;
  if (code != BN_CLICKED) return FALSE;
  if (id == IDOK) {
    OnOK();
    return TRUE;
  }
  if (id == IDCANCEL) {
    OnCancel();
    return TRUE;
  }
  return FALSE;
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }
