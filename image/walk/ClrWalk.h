// The .NET (CLR) header as data: the IMAGE_COR20_HEADER with its flags decoded,
// the metadata root (version string and stream headers, with offsets and
// sizes) and the row counts of the #~ (or #-) tables stream. Everything is read
// inside the metadata's declared size and the file; the stream headers stop
// where the metadata ends, whatever count the root claims.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/DirectoryStructs.h"

class CPeParser;

struct ClrStream {
  uint64_t headerOffset = 0;  // file offset of its header
  uint32_t offset = 0;        // from the start of the metadata root
  uint32_t size = 0;
  std::string name;  // raw bytes, at most 32
};

struct ClrTableRows {
  uint8_t index = 0;  // the table's number (0x00 Module .. 0x2C GenericParamConstraint, ...)
  uint32_t rows = 0;
};

struct ClrTablesHeader {
  uint8_t majorVersion = 0;
  uint8_t minorVersion = 0;
  uint8_t heapSizes = 0;
  uint64_t valid = 0;
  uint64_t sorted = 0;
  std::vector<ClrTableRows> rows;  // one per bit set in valid, as many as lie in the stream
  bool cut = false;                // the row counts run past the stream or the file
};

struct ClrMetadata {
  enum End : uint8_t {
    kNone,           // the header names no metadata, or it is not placed
    kBadSignature,   // the root does not begin with "BSJB" (or is not wholly in the file)
    kComplete,       // every stream header the root declares was read
    kPastMetadata,   // the stream headers run past the metadata's size or the file: cut there
  };
  End end = kNone;
  uint64_t fileOffset = 0;  // of the root
  uint64_t sizeInFile = 0;  // the bytes of MetaDataSize that lie in the file
  uint16_t majorVersion = 0;
  uint16_t minorVersion = 0;
  uint32_t versionLength = 0;
  std::string version;  // raw bytes up to the first NUL
  uint16_t flags = 0;
  uint16_t streamCount = 0;  // as declared
  std::vector<ClrStream> streams;
  std::optional<ClrTablesHeader> tables;  // of the #~ or #- stream
};

struct ClrInfo {
  enum End : uint8_t {
    kNone,      // no CLR directory, or it is not placed
    kPastFile,  // the header does not lie wholly in the file
    kComplete,  // the header was read
  };
  End end = kNone;
  uint32_t directoryRva = 0;
  uint32_t directorySize = 0;
  uint64_t fileOffset = 0;
  IMAGE_COR20_HEADER header{};
  ClrMetadata metadata;
};

ClrInfo WalkClr(const CPeParser& parser);

// COMIMAGE_FLAGS_ names of the header's Flags (COMIMAGE_FLAGS_ILONLY, ...), then
// the bits without a name as one hexadecimal value.
std::vector<std::string> ClrFlagNames(uint32_t flags);
// The name of a metadata table (Module, TypeRef, ...); null when it has none.
const char* ClrTableName(uint8_t index);

const char* ClrEndText(ClrInfo::End end);
const char* ClrMetadataEndText(ClrMetadata::End end);
