// The widgets that dialog templates are made of, beyond Qt's own: the dialog
// window itself (which lays its controls out as it grows), the static (which
// asks its bound control for its colours and draws a one-line text that does
// not fit a little smaller, whole), the group box (its title on its frame),
// the tab control (a tab bar over a frame; pages are its children, placed by
// their owner and kept on its display area as it grows), and the edit that
// limits its text in code-page bytes and shows a read-only value whole.
#pragma once

#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>

#include "DialogLayout.h"

class CWnd;

// A widget with this property set handles Enter, Esc and every other key
// itself: keys for it are not offered to the dialogs that hold it first.
inline constexpr const char* kWantsAllKeys = "quillet.wantsAllKeys";

class DialogWidget : public QDialog {
 public:
  DialogWidget(CWnd* owner, QWidget* parent, bool child);
  ~DialogWidget() override;

  void DetachOwner() { m_owner = nullptr; }
  bool IsChild() const { return m_child; }
  void SetDefaultButtonId(int id) { m_defaultId = id; }
  DialogLayout& Layout() { return m_layout; }
  // The window remembers its size under this key (empty: it does not).
  void SetSettingsKey(const QString& key) { m_settingsKey = key; }
  // True when the window took a size remembered from an earlier run.
  bool SizeRestored() const { return m_sizeRestored; }
  void SetSizeRestored(bool restored) { m_sizeRestored = restored; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  CWnd* m_owner;
  bool m_child;
  int m_defaultId = 0;
  DialogLayout m_layout;
  QString m_settingsKey;
  bool m_sizeRestored = false;
};

class StaticWidget : public QLabel {
 public:
  explicit StaticWidget(QWidget* parent);
  // Room kept between the text and the left and right edges.
  void SetSidePadding(int pixels) { m_sidePadding = pixels; }
  // One line whose end gives way to "…" when it does not fit (a line feed at
  // its end is not drawn); the whole text is the tooltip.
  void SetEndEllipsis(bool on) { m_endEllipsis = on; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int m_sidePadding = 0;
  bool m_endEllipsis = false;
};

// Windows draw a group box's title on its top line, over the frame.
class GroupBoxWidget : public QGroupBox {
 public:
  GroupBoxWidget(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class TabCtrlWidget : public QWidget {
 public:
  explicit TabCtrlWidget(QWidget* parent);
  QTabBar* Bar() const { return m_bar; }
  // The area below the tabs and inside the frame where pages lie. As the
  // control changes size, the pages (its child dialogs) are kept on it.
  QRect DisplayRect() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QTabBar* m_bar;
};

class EditWidget : public QLineEdit {
 public:
  EditWidget(const QString& text, QWidget* parent);
  void SetByteLimit(int n);
  int ByteLimit() const { return m_byteLimit; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // A read-only value that does not fit is shown in a smaller font, whole.
  void FitText();

  int m_byteLimit = 0;
  QFont m_font;  // the font as set, before any fitting
  bool m_haveFont = false;
  bool m_fitting = false;
};

// The largest font, no larger than font, in which text is at most width
// pixels wide (down to a floor of legibility).
QFont FittingFont(const QFont& font, const QString& text, int width);
