// Fields whose text the user can select and copy: a static showing a value
// (a header field, a path, a digest) or a read-only edit showing a result.
// The text is selected with the mouse, or with the keyboard once the field
// has been clicked; Ctrl+C copies it, and a context menu offers "复制" (the
// selection, or the whole text when nothing is selected) and "全选". A static
// takes the focus only when clicked: Tab still passes it by; edits keep
// their place in the keyboard order. Their looks do not change.
#pragma once

class QMenu;
class QWidget;

// Makes a static (a label) or an edit selectable as above; an edit stays as
// read-only or editable as it is. Other widgets are left as they are.
void MakeTextSelectable(QWidget* field);

// The context menu of such a field, owned by the caller.
QMenu* MakeTextFieldMenu(QWidget* field);
