#include "walk/ExceptionWalk.h"

#include "walk/RvaReader.h"

namespace {

ExceptionTable::Form FormOfMachine(uint16_t machine) {
  switch (machine) {
    case 0x8664:  // AMD64
    case 0x0200:  // IA64
      return ExceptionTable::kX64;
    case 0xAA64:  // ARM64
    case 0x01C4:  // ARMNT
      return ExceptionTable::kArm;
    default:
      return ExceptionTable::kNoForm;
  }
}

}  // namespace

ExceptionTable WalkExceptions(CPeParser& parser) {
  ExceptionTable table;
  if (!parser.HoldsPeImage()) return table;
  const auto dir = parser.DirectoryEntry(3);
  if (!dir || dir->VirtualAddress == 0 || dir->Size == 0) return table;
  RvaReader reader(parser);
  const auto start = reader.Offset(dir->VirtualAddress);
  if (!start) return table;
  table.directoryRva = dir->VirtualAddress;
  table.directorySize = dir->Size;
  table.fileOffset = *start;
  const IMAGE_FILE_HEADER* fh = parser.GetFileHeader();
  table.machine = fh ? fh->Machine : 0;
  table.form = FormOfMachine(table.machine);
  if (table.form == ExceptionTable::kNoForm) {
    table.end = ExceptionTable::kUnknownMachine;
    return table;
  }
  table.entrySize = table.form == ExceptionTable::kX64 ? sizeof(IMAGE_RUNTIME_FUNCTION_ENTRY)
                                                       : sizeof(IMAGE_ARM64_RUNTIME_FUNCTION_ENTRY);
  const uint64_t inDirectory = dir->Size / table.entrySize;
  const ImageBytes& image = parser.Bytes();
  const uint64_t inFile = table.form == ExceptionTable::kX64
                              ? image.Fit<IMAGE_RUNTIME_FUNCTION_ENTRY>(*start, inDirectory)
                              : image.Fit<IMAGE_ARM64_RUNTIME_FUNCTION_ENTRY>(*start, inDirectory);
  table.count = inFile;
  if (inFile < inDirectory)
    table.end = ExceptionTable::kPastFile;
  else if (dir->Size % table.entrySize != 0)
    table.end = ExceptionTable::kPartialEntry;
  else
    table.end = ExceptionTable::kComplete;
  return table;
}

std::optional<RuntimeFunction> ExceptionEntryAt(CPeParser& parser, const ExceptionTable& table, uint64_t i) {
  if (i >= table.count || table.form == ExceptionTable::kNoForm) return std::nullopt;
  // The entries lie one after another from the table's place (the walk
  // counted only those in the file).
  const auto off = std::optional<uint64_t>(table.fileOffset + i * table.entrySize);
  RuntimeFunction f;
  f.index = i;
  f.fileOffset = *off;
  if (table.form == ExceptionTable::kX64) {
    const auto e = parser.Bytes().Value<IMAGE_RUNTIME_FUNCTION_ENTRY>(*off);
    if (!e) return std::nullopt;
    f.beginAddress = e->BeginAddress;
    f.endAddress = e->EndAddress;
    f.unwindInfoAddress = e->UnwindInfoAddress;
  } else {
    const auto e = parser.Bytes().Value<IMAGE_ARM64_RUNTIME_FUNCTION_ENTRY>(*off);
    if (!e) return std::nullopt;
    f.beginAddress = e->BeginAddress;
    f.unwindInfoAddress = e->UnwindData;
    f.packed = (e->UnwindData & 3) != 0;
  }
  return f;
}

std::optional<UnwindInfo> DecodeUnwindInfo(CPeParser& parser, uint32_t rva) {
  RvaReader reader(parser);
  const auto off = reader.Offset(rva);
  const auto head = off ? parser.Bytes().Value<UNWIND_INFO>(*off) : std::nullopt;
  if (!head) return std::nullopt;
  UnwindInfo u;
  u.fileOffset = *off;
  u.version = head->VersionAndFlags & 7;
  u.flags = head->VersionAndFlags >> 3;
  u.sizeOfProlog = head->SizeOfProlog;
  u.countOfCodes = head->CountOfCodes;
  u.frameRegister = head->FrameRegisterAndOffset & 15;
  u.frameOffset = head->FrameRegisterAndOffset >> 4;
  const uint64_t codes = uint64_t(rva) + sizeof(UNWIND_INFO);
  for (unsigned k = 0; k < u.countOfCodes; ++k) {
    const auto c = reader.Value<uint16_t>(codes + 2 * k);
    if (!c) break;
    u.codes.push_back(*c);
  }
  // The codes take an even number of slots; what follows them is 4-aligned.
  const uint64_t after = codes + 2 * ((uint64_t(u.countOfCodes) + 1) & ~uint64_t(1));
  if (u.flags & 4)
    u.chained = reader.Value<IMAGE_RUNTIME_FUNCTION_ENTRY>(after);
  else if (u.flags & 3)
    u.handlerRva = reader.Value<uint32_t>(after);
  return u;
}

std::vector<const char*> UnwindFlagNames(uint8_t flags) {
  std::vector<const char*> out;
  if (flags & 1) out.push_back("EHANDLER");
  if (flags & 2) out.push_back("UHANDLER");
  if (flags & 4) out.push_back("CHAININFO");
  return out;
}

const char* ExceptionEndText(ExceptionTable::End end) {
  switch (end) {
    case ExceptionTable::kNone: return "none";
    case ExceptionTable::kComplete: return "complete";
    case ExceptionTable::kPartialEntry: return "partial entry";
    case ExceptionTable::kPastFile: return "past file";
    case ExceptionTable::kUnknownMachine: return "unknown machine";
  }
  return "";
}
