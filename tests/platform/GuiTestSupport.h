// Helpers for GUI tests on Qt's offscreen platform: the test main makes the
// QApplication; WaitUntil polls the event loop until a condition holds.
#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QWidget>
#include <functional>

// Runs the event loop until pred() holds or timeoutMs passes; the result of pred().
inline bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 10000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!pred()) {
    if (deadline.hasExpired()) return pred();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QTest::qWait(5);
  }
  return true;
}

// Delivers the deferred deletions (windows destroyed by DestroyWindow).
inline void FlushDeletes() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
}

// The top-level windows that are shown, of a widget type.
template <class W>
int VisibleWindowsOf() {
  int n = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && dynamic_cast<W*>(w)) ++n;
  return n;
}
