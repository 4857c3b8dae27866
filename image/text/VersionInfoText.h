// The version record as the resource page's two-column list.
#pragma once

#include <string>

struct VersionInfo;

// The record as a two-column list (key, value): the fixed fields by their
// names ("dwFileVersion,1.2.3.4|", "dwFileOS,00040004 VOS_NT_WINDOWS32|"),
// then for each string table a row "StringFileInfo,<its key>" followed by its
// pairs, then "Translation" with the translations.
std::string VersionInfoText(const VersionInfo& info);
