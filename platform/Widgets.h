// The widgets that dialog templates are made of, beyond Qt's own: the dialog
// window itself, the static (which asks its bound control for its colours),
// the tab control (a tab bar over a frame; pages are its children, placed by
// their owner and kept on its display area as it grows), and the edit that limits its text in UTF-8 bytes.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>

class CWnd;

class DialogWidget : public QDialog {
 public:
  DialogWidget(CWnd* owner, QWidget* parent, bool child);
  ~DialogWidget() override;

  void DetachOwner() { m_owner = nullptr; }
  bool IsChild() const { return m_child; }
  void SetDefaultButtonId(int id) { m_defaultId = id; }

 protected:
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
};

class StaticWidget : public QLabel {
 public:
  using QLabel::QLabel;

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
  using QLineEdit::QLineEdit;
  void SetByteLimit(int n);
  int ByteLimit() const { return m_byteLimit; }

 private:
  int m_byteLimit = 0;
};
