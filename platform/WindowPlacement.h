// Where top-level windows go and how big they are: the application's window
// remembers its size (and whether it was maximised) between runs, in the
// user's configuration folder (QSettings, "Quillet/quillet.ini"); a window can
// be placed beside another one on the same screen.
#pragma once

#include <QString>

class QWidget;

// Restores the size saved under key, never beyond the screen nor below the
// window's minimum size.
// Returns false when nothing was saved.
bool RestoreWindowSize(QWidget* w, const QString& key);
// Saves w's size (its normal size when maximised) and whether it is maximised.
void SaveWindowSize(const QWidget* w, const QString& key);
// Off: sizes are neither read nor written (pictures of the viewer are made
// at the template's size, whatever a user has saved).
void SetWindowSizesRemembered(bool on);

// Moves w (a top-level window) beside anchor: to its right when the screen
// has room there, else to its left, its top level with the anchor's; else to
// the screen's edge with more room, a little below the anchor's top. Lowered
// by cascade steps (over the anchor, also moved in from the edge by them,
// beginning again where the screen has no more room).
void PlaceBeside(QWidget* w, const QWidget* anchor, int cascade = 0);
