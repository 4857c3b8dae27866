#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>
#include <algorithm>

namespace {

bool g_remembered = true;

QSettings Settings() { return QSettings(QSettings::IniFormat, QSettings::UserScope, "Quillet", "quillet"); }

}  // namespace

void SetWindowSizesRemembered(bool on) { g_remembered = on; }

bool RestoreWindowSize(QWidget* w, const QString& key) {
  if (!g_remembered) return false;
  QSettings s = Settings();
  const QSize size = s.value(key + "/size").toSize();
  if (!size.isValid()) return false;
  QSize wanted = size;
  if (const QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen())
    wanted = wanted.boundedTo(screen->availableGeometry().size());  // another screen, another resolution
  w->resize(wanted.expandedTo(w->minimumSize()));
  if (s.value(key + "/maximized").toBool()) w->setWindowState(w->windowState() | Qt::WindowMaximized);
  return true;
}

void SaveWindowSize(const QWidget* w, const QString& key) {
  if (!g_remembered) return;
  QSettings s = Settings();
  const bool maximized = w->isMaximized();
  s.setValue(key + "/size", maximized ? w->normalGeometry().size() : w->size());
  s.setValue(key + "/maximized", maximized);
}

void PlaceBeside(QWidget* w, const QWidget* anchor, int cascade) {
  if (w == nullptr || anchor == nullptr) return;
  const QScreen* screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  const QRect a = anchor->frameGeometry();
  // The frame the window manager adds, as the anchor has it.
  const QMargins frame(anchor->geometry().left() - a.left(), anchor->geometry().top() - a.top(),
                       a.right() - anchor->geometry().right(), a.bottom() - anchor->geometry().bottom());
  const QSize outer = w->size().grownBy(frame);
  constexpr int kGap = 8, kStep = 24;
  int x, y = a.top() + cascade * kStep;
  if (a.right() + kGap + outer.width() <= area.right() + 1) {
    x = a.right() + 1 + kGap;
  } else if (a.left() - kGap - outer.width() >= area.left()) {
    x = a.left() - kGap - outer.width();
  } else {
    // Over the anchor after all: at the screen's edge with more room, below
    // the anchor's top line (a path and its buttons, tabs), each cascade step
    // a step lower and a step in from that edge. Steps go on while there is
    // room across or down, then begin again at the first place, so that
    // windows placed one after another do not land on one spot.
    const int top = a.top() + a.height() / 8;
    const int stepsDown = std::max(0, area.bottom() + 1 - outer.height() - top) / kStep;
    const int stepsAcross = std::max(0, area.width() - outer.width()) / kStep;
    const int step = cascade % (std::max(stepsDown, stepsAcross) + 1);
    const bool right = area.right() + 1 - a.right() >= a.left() - area.left();
    x = right ? area.right() + 1 - outer.width() - step * kStep : area.left() + step * kStep;
    y = top + step * kStep;
  }
  x = std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - outer.width()));
  y = std::clamp(y, area.top(), std::max(area.top(), area.bottom() + 1 - outer.height()));
  w->move(x, y);
}
