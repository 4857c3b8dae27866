// The names of the sixteen data directory entries, both spellings side by
// side: the data directory page's (as users know them from the page, typos
// and all) and the IMAGE_DIRECTORY_ENTRY_ constant's, which scripts read.
#pragma once

#include "format/PeStructs.h"

struct DirectoryName {
  const char* page;
  const char* constant;  // IMAGE_DIRECTORY_ENTRY_<constant>
};

inline constexpr DirectoryName kDirectoryNames[IMAGE_NUMBEROF_DIRECTORY_ENTRIES] = {
    {"ExportTable", "EXPORT"},       {"ImportTable", "IMPORT"},         {"Resourse", "RESOURCE"},
    {"Exception", "EXCEPTION"},      {"Security", "SECURITY"},          {"Relocation", "BASERELOC"},
    {"Debug", "DEBUG"},              {"CopyRight", "ARCHITECTURE"},     {"Globalptr", "GLOBALPTR"},
    {"TlsTable", "TLS"},             {"LoadConfig", "LOAD_CONFIG"},     {"BoundImport", "BOUND_IMPORT"},
    {"IAT", "IAT"},                  {"EelayImport", "DELAY_IMPORT"},   {"COM", "COM_DESCRIPTOR"},
    {"Reserved", "RESERVED"},
};
