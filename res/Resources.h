// The program's resources by id: dialog templates, the icon, the about
// picture, the hand cursor and the version. The images are drawn by our own
// code (Images.cpp) the first time they are asked for.
#pragma once

#include <QCursor>
#include <QIcon>
#include <QPixmap>

#include "DialogTemplate.h"
#include "ResourceIds.h"

// The template of that id, or null.
const DialogTemplate* FindDialogTemplate(int id);

// Icon 128 with its 16, 32 and 48 pixel images; a null icon for other ids.
QIcon ResourceIcon(int id);
// Bitmap 140 (122 x 247, 24 bits); a null pixmap for other ids.
QPixmap ResourceBitmap(int id);
// Cursor 145 (32 x 32, hot spot 12, 1); the arrow for other ids.
QCursor ResourceCursor(int id);

// One image of the application icon, size x size pixels.
QImage DrawAppIcon(int size);

inline constexpr const char* kProductName = "Quillet";
// The version the program shows (the caption, the about page, --version).
// The version record and the package carry the project's number, kProductVersion.
#define QUILLET_SHOWN_VERSION "0.95"
inline constexpr const char* kShownVersion = QUILLET_SHOWN_VERSION;
inline constexpr const char* kProductVersion = QUILLET_VERSION;  // the project's version, from the build
