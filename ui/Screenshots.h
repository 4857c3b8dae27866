// Pictures of the viewer for a file: the main window, maximised, on each of
// its nine tabs (the resource tab again with the first version record,
// manifest, group icon and bitmap selected; the directories tab again with
// its TLS, debug, load configuration, exception, Authenticode and findings
// parts selected), a memory view window beside it, and the whole screen with
// both, as PNG files in a folder. Works on the offscreen platform (no display
// needed); the screen is the platform's (offscreen:configfile=... sets its
// size and pixel ratio).
#pragma once

#include <string>

// Writes main-0-peinfo.png ... main-8-about.png, memory.png and screen.png
// into outDir (made if missing). False when a picture could not be written.
bool WriteScreenshots(const std::string& outDir, const std::string& file);
