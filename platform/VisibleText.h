// Text from a file shown in a window: names read from an image may hold
// control characters, which a view must show rather than act on or hide.
// Each C0 control (below U+0020) and DEL is written as \xNN, each C1 control
// (U+0080 to U+009F; U+009B is a CSI) as \u00NN: the same spelling the
// command-line tools use on a terminal, so a name reads the same in the
// window, in a copied row and in a dump, and every font can draw it.
#pragma once

#include <QString>

#include <string_view>

// The UTF-8 text as a QString with its controls spelled out; with
// keepNewlines, '\n' stays a line break (for fields that hold several lines).
QString VisibleText(std::string_view utf8, bool keepNewlines = false);
