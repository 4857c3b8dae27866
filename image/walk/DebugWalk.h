// The debug directory as data: every IMAGE_DEBUG_DIRECTORY entry that its size
// holds, with the type by name, and the records analysts read decoded:
// CodeView (RSDS: GUID, age and PDB path; NB10: signature, age and path) and
// REPRO's hash. An entry's data is read from its PointerToRawData (a file
// offset), or through AddressOfRawData when that is 0, and is cut at the end
// of the file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/DirectoryStructs.h"

class CPeParser;

struct CodeViewRecord {
  uint32_t cvSignature = 0;  // CV_SIGNATURE_RSDS or CV_SIGNATURE_NB10
  std::array<uint8_t, 16> guid{};  // RSDS only, as stored
  uint32_t signature = 0;          // NB10 only
  uint32_t offset = 0;             // NB10 only
  uint32_t age = 0;
  std::string pdbPath;  // raw bytes, up to its NUL or the end of the record
};

struct DebugEntry {
  uint64_t fileOffset = 0;  // of the entry
  IMAGE_DEBUG_DIRECTORY fields{};
  // Where the entry's data was found in the file; absent when neither pointer places it.
  std::optional<uint64_t> dataOffset;
  uint32_t dataInFile = 0;  // the bytes of SizeOfData that lie in the file
  std::optional<CodeViewRecord> codeView;
  std::optional<std::vector<uint8_t>> reproHash;  // REPRO: the hash its data holds
};

struct DebugDirectory {
  enum End : uint8_t {
    kNone,      // no debug directory, or it is not placed
    kComplete,  // every entry of the directory's size was read
    kPastFile,  // the entries run out of the file: cut there
  };
  End end = kNone;
  uint32_t directoryRva = 0;
  uint32_t directorySize = 0;
  uint64_t fileOffset = 0;
  std::vector<DebugEntry> entries;
};

DebugDirectory WalkDebugDirectory(const CPeParser& parser);

// IMAGE_DEBUG_TYPE_ names without the prefix: UNKNOWN, COFF, CODEVIEW, FPO,
// MISC, EXCEPTION, FIXUP, OMAP_TO_SRC, OMAP_FROM_SRC, BORLAND, RESERVED10,
// CLSID, VC_FEATURE, POGO, ILTCG, MPX, REPRO, EMBEDDED_PORTABLE_PDB, SPGO,
// PDBCHECKSUM, EX_DLLCHARACTERISTICS; null for other values.
const char* DebugTypeName(uint32_t type);

// The GUID of an RSDS record in its usual text form,
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (the first three parts little-endian).
std::string GuidText(const std::array<uint8_t, 16>& guid);

const char* DebugEndText(DebugDirectory::End end);
