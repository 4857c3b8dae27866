// `quillet-dump FILE --extract-icons DIR`: every group icon and group cursor
// of the image written as an .ico or .cur file. File names come from the
// resource path, made safe for any file system; an existing file is never
// replaced (the first free name is taken instead).
#pragma once

#include <string>
#include <string_view>

#include "Output.h"

class CPeParser;

// The file name (without directory) for a resource path and an extension:
// "GROUP_ICON/MAINICON/1033", "ico" -> "GROUP_ICON-MAINICON-1033.ico". Path
// separators, control characters and the characters other systems forbid in
// names become '_', the name is at most kMaxStem bytes before the extension
// (cut on a character boundary) and never starts with a dot.
std::string IconFileName(std::string_view resourcePath, std::string_view extension);
inline constexpr size_t kMaxStem = 120;

// Writes the files into dir (created when missing) and prints one line per
// file: the resource path, a TAB, the path written. Returns false after
// saying why on standard error when dir cannot be made or a file cannot be
// written completely (a partly written file is removed).
bool ExtractIcons(const CPeParser& parser, const std::string& dir, Out& out, const char* program);
