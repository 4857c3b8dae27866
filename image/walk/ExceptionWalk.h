// The exception directory (.pdata) as data, decoded on demand: the walk keeps
// the table's place and its number of entries, and an entry (and, on x64, its
// unwind information) is decoded when asked for, so a table of a million
// entries costs nothing up front. x64 (and IA-64) entries are 12 bytes:
// begin, end and unwind information RVAs; ARM and ARM64 entries are 8 bytes:
// begin and unwind data (an .xdata RVA, or packed unwind data when its low two
// bits are not 0).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "format/DirectoryStructs.h"

class CPeParser;

struct ExceptionTable {
  enum Form : uint8_t {
    kNoForm,  // no table, or a machine without a .pdata form we know
    kX64,     // IMAGE_RUNTIME_FUNCTION_ENTRY (AMD64, IA-64)
    kArm,     // IMAGE_ARM64_RUNTIME_FUNCTION_ENTRY (ARM64, ARMNT)
  };
  enum End : uint8_t {
    kNone,            // no exception directory, or it is not placed
    kComplete,        // the directory's size holds whole entries, all in the file
    kPartialEntry,    // the directory's size ends inside an entry: that entry is left out
    kPastFile,        // the entries run out of the file: cut there
    kUnknownMachine,  // the machine has no .pdata form we read
  };
  Form form = kNoForm;
  End end = kNone;
  uint16_t machine = 0;
  uint32_t directoryRva = 0;
  uint32_t directorySize = 0;
  uint64_t fileOffset = 0;
  uint32_t entrySize = 0;
  uint64_t count = 0;  // the entries that lie wholly in the directory and the file
};

ExceptionTable WalkExceptions(const CPeParser& parser);

struct RuntimeFunction {
  uint64_t index = 0;
  uint64_t fileOffset = 0;
  uint32_t beginAddress = 0;
  uint32_t endAddress = 0;         // x64 form only
  uint32_t unwindInfoAddress = 0;  // x64: the UNWIND_INFO RVA; ARM: the unwind data word as stored
  // ARM form: the low two bits of the unwind data are not 0; the word itself
  // describes the unwinding (then there is no .xdata record).
  bool packed = false;
};

// Entry i (< table.count) of a table WalkExceptions gave for this parser.
std::optional<RuntimeFunction> ExceptionEntryAt(const CPeParser& parser, const ExceptionTable& table, uint64_t i);

struct UnwindInfo {
  uint64_t fileOffset = 0;
  uint8_t version = 0;
  uint8_t flags = 0;  // UNW_FLAG_EHANDLER 1, UNW_FLAG_UHANDLER 2, UNW_FLAG_CHAININFO 4
  uint8_t sizeOfProlog = 0;
  uint8_t countOfCodes = 0;
  uint8_t frameRegister = 0;
  uint8_t frameOffset = 0;
  std::vector<uint16_t> codes;  // the unwind code slots that lie in the file
  std::optional<uint32_t> handlerRva;  // EHANDLER or UHANDLER, when it lies in the file
  std::optional<IMAGE_RUNTIME_FUNCTION_ENTRY> chained;  // CHAININFO, when it lies in the file
};

// The x64 unwind information at an RVA; nothing when its 4 fixed bytes are not
// placed in the file.
std::optional<UnwindInfo> DecodeUnwindInfo(const CPeParser& parser, uint32_t rva);

// "EHANDLER", "UHANDLER", "CHAININFO" for the bits of an x64 unwind flags value.
std::vector<const char*> UnwindFlagNames(uint8_t flags);

const char* ExceptionEndText(ExceptionTable::End end);
