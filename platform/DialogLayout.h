// How the controls of a dialog follow its size. A dialog is laid out in its
// template at its smallest size; as it grows (a window resized or maximised,
// a page on a growing tab control), the extra width and height go to the
// controls that can use them: lists and tab controls grow in both directions,
// a long one-line field (the path line) grows across. Along each direction
// the extra is shared by the stretches of the dialog that those controls
// cover, in proportion to their lengths; every other control keeps its size
// and its distance to the beginning of the stretch it lies in (to its end, when
// it lies in the last third: buttons along the far edge stay there), or moves
// with the stretches before it. A group box moves as one with the controls it
// frames. A dialog with nothing to grow along a direction keeps its layout
// along it. Down, controls that grow stacked in a column share the extra
// height, also when a control beside them is as tall as the column: the gap
// between two of them keeps its height. (Across, a pane beside a wide control
// keeps its width as it does in a stretch: the directories page's tree.)
#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <vector>

class DialogLayout {
 public:
  enum class Sizing {
    kFixed,          // keeps its size
    kGrows,          // takes a share of the extra width and height
    kGrowsAcross,    // takes a share of the extra width only
    kFrame,          // keeps its size; the controls inside it move with it
  };

  // The dialog's size at which the controls stand at their rectangles.
  void SetBaseSize(QSize size) { m_base = size; }
  void Add(QWidget* w, const QRect& rect, Sizing sizing);
  // Places every control for a dialog of that size.
  void Apply(QSize size) const;

 private:
  struct Item {
    QPointer<QWidget> widget;
    QRect rect;
    Sizing sizing;
  };
  std::vector<Item> m_items;
  QSize m_base;
};
