// The sixteen data directory entries: their indexes by name, and their names
// in both spellings side by side: the data directory page's (as users know
// them from the page, typos and all) and the IMAGE_DIRECTORY_ENTRY_
// constant's, which scripts read.
#pragma once

#include "format/PeStructs.h"

// The index of an entry (IMAGE_DIRECTORY_ENTRY_*).
enum class DirectoryIndex : int {
  kExport,
  kImport,
  kResource,
  kException,
  kCertificate,  // SECURITY: a file offset, not an RVA
  kRelocation,
  kDebug,
  kArchitecture,
  kGlobalPtr,
  kTls,
  kLoadConfig,
  kBoundImport,
  kIat,
  kDelayImport,
  kClr,
  kReserved,
};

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
