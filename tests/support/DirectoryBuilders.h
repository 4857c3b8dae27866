// Fixtures for the directory walks (TLS, debug, load configuration, delay and
// bound imports, exceptions, CLR, COFF symbols): each builds a PeSpec from a
// short description, including the hostile shapes (arrays without an end,
// sizes past their directory or the file, huge counts). The directories lie in
// a fourth section ".dirs" (RVA kDirsRva, raw data at kDirsRaw) of
// ThreeSectionSpec unless said otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "PeBuilder.h"

inline constexpr uint32_t kDirsRva = 0x4000;
inline constexpr uint32_t kDirsRaw = 0xA00;

// ThreeSectionSpec with ".dirs" of `size` bytes (a multiple of 0x200) holding
// `data` from its start; SizeOfImage to its end.
PeSpec DirsSpec(int kind, std::vector<uint8_t> data, uint32_t size = 0x1000);
// The image base ThreeSectionSpec's kind gets by default.
uint64_t DefaultImageBase(int kind);

// TLS directory at kDirsRva, index at +0x30, callbacks (VAs) at +0x40 ending
// with a zero entry when `terminated`; otherwise the rest of the section (and
// of the file) is filled with the last callback, so the array never ends.
PeSpec TlsSpec(int kind, const std::vector<uint64_t>& callbacks, bool terminated = true);

struct DebugEntrySpec {
  uint32_t type = 2;
  std::vector<uint8_t> data;
};
// The debug directory at kDirsRva, its entries' data after it at 16-byte steps
// (AddressOfRawData and PointerToRawData both set).
PeSpec DebugSpec(int kind, const std::vector<DebugEntrySpec>& entries);
std::vector<uint8_t> CodeViewRsds(const std::array<uint8_t, 16>& guid, uint32_t age, const std::string& path);
std::vector<uint8_t> CodeViewNb10(uint32_t signature, uint32_t age, const std::string& path);
std::vector<uint8_t> ReproData(const std::vector<uint8_t>& hash);

struct LoadConfigSpec {
  uint32_t size = 0;           // the declared Size; 0: the whole structure of the kind
  uint32_t directorySize = 0;  // 0: the same as size
  uint64_t securityCookie = 0;
  uint32_t guardFlags = 0;
  std::vector<uint32_t> seHandlers;      // PE32: a table at kDirsRva + 0x200
  std::vector<uint32_t> guardFunctions;  // a table at kDirsRva + 0x400, 4 + (guardFlags >> 28) bytes each
  uint64_t guardFunctionCount = 0;       // 0: guardFunctions.size()
};
PeSpec LoadConfigImage(int kind, const LoadConfigSpec& lc);

// Delay-load descriptors at kDirsRva and their tables after them; rvaBased
// sets Attributes bit 0 (else every address is a VA).
PeSpec DelayImportImage(int kind, const std::vector<ImportSpec>& dlls, bool rvaBased = true);

struct BoundImportSpec {
  std::string dll;
  uint32_t timeDateStamp = 0;
  std::vector<std::pair<std::string, uint32_t>> forwarders;  // module name and time stamp
};
// The bound import table in the headers at file offset (and RVA) 0x300, as
// linkers place it; the names after the descriptors.
inline constexpr uint32_t kBoundImportAt = 0x300;
PeSpec BoundImportImage(int kind, const std::vector<BoundImportSpec>& dlls);

// A .pdata of `count` entries for machine AMD64 (12 bytes each, every one
// pointing at one unwind record at .text+0x100: version 1, EHANDLER, prolog
// 4, 2 codes, frame register 5 offset 2, handler 0x1080) or ARM64 (8 bytes,
// packed unwind data for odd entries). Section ".pdata" at 0x5000.
PeSpec ExceptionSpec(uint16_t machine, uint32_t count);

struct ClrSpec {
  std::string version = "v4.0.30319";
  uint16_t streamCount = 0;  // 0: the streams below; else claimed as is
  uint32_t flags = 0x00000001;
  uint32_t entryPointToken = 0x06000001;
  // The #~ stream's tables: number and row count.
  std::vector<std::pair<uint8_t, uint32_t>> tables = {{0x00, 1}, {0x01, 12}, {0x02, 5}, {0x06, 20}, {0x20, 1}};
};
// The CLR header at kDirsRva, the metadata root at kDirsRva + 0x100 with the
// streams #~, #Strings, #US, #GUID and #Blob.
PeSpec ClrImage(const ClrSpec& clr);

struct CoffSymbolSpec {
  std::string name;  // longer than 8 bytes: in the string table
  uint32_t value = 0;
  int16_t section = 1;
  uint16_t type = 0;
  uint8_t storageClass = 2;
  uint8_t aux = 0;  // auxiliary records after it (zero bytes)
};
// The symbol table right after the last section's raw data and its string
// table after it, holding the long symbol names and `strings` (the offsets of
// these are returned through stringOffsets when given). A stringTableSize not
// 0 is written in place of the true size.
PeSpec CoffSymbolImage(const std::vector<CoffSymbolSpec>& symbols, const std::vector<std::string>& strings = {},
                       std::vector<uint32_t>* stringOffsets = nullptr, uint32_t stringTableSize = 0);
