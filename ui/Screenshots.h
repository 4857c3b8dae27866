// Pictures of the viewer for a file: the main window on each of its six tabs
// and a memory view window, as PNG files in a folder. Works on the offscreen
// platform (no display needed).
#pragma once

#include <string>

// Writes main-0-peinfo.png ... main-5-about.png and memory.png into outDir
// (made if missing). False when a picture could not be written.
bool WriteScreenshots(const std::string& outDir, const std::string& file);
