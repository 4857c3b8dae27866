#include "walk/ExceptionWalk.h"

#include <algorithm>
#include <iterator>

#include "format/EnumText.h"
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

ExceptionTable WalkExceptions(const CPeParser& parser) {
  ExceptionTable table;
  RvaReader reader(parser);
  const auto dir = reader.DirectoryStart(DirectoryIndex::kException, true);
  if (!dir) return table;
  table.directoryRva = dir->rva;
  table.directorySize = dir->size;
  table.fileOffset = dir->offset;
  const IMAGE_FILE_HEADER* fh = parser.GetFileHeader();
  table.machine = fh ? fh->Machine : 0;
  table.form = FormOfMachine(table.machine);
  if (table.form == ExceptionTable::kNoForm) {
    table.end = ExceptionTable::kUnknownMachine;
    return table;
  }
  table.entrySize = table.form == ExceptionTable::kX64 ? sizeof(IMAGE_RUNTIME_FUNCTION_ENTRY)
                                                       : sizeof(IMAGE_ARM64_RUNTIME_FUNCTION_ENTRY);
  // The entries the loader sees (those in a virtual tail are zeros), never
  // more than the file could hold.
  const uint64_t inDirectory = dir->size / table.entrySize;
  const uint64_t seen = reader.Read(dir->rva, inDirectory * table.entrySize, 0).mapped / table.entrySize;
  const uint64_t inFile = std::min<uint64_t>(seen, parser.Bytes().size() / table.entrySize);
  table.count = inFile;
  if (inFile < inDirectory)
    table.end = ExceptionTable::kPastFile;
  else if (dir->size % table.entrySize != 0)
    table.end = ExceptionTable::kPartialEntry;
  else
    table.end = ExceptionTable::kComplete;
  return table;
}

std::optional<RuntimeFunction> ExceptionEntryAt(const CPeParser& parser, const ExceptionTable& table, uint64_t i) {
  if (i >= table.count || table.form == ExceptionTable::kNoForm) return std::nullopt;
  // The entries lie one after another from the table's RVA (the walk
  // counted only those the loader sees).
  const uint64_t rva = uint64_t(table.directoryRva) + i * table.entrySize;
  RuntimeFunction f;
  f.index = i;
  f.fileOffset = table.fileOffset + i * table.entrySize;
  if (table.form == ExceptionTable::kX64) {
    const auto e = parser.ValueAtRva<IMAGE_RUNTIME_FUNCTION_ENTRY>(rva);
    if (!e) return std::nullopt;
    f.beginAddress = e->BeginAddress;
    f.endAddress = e->EndAddress;
    f.unwindInfoAddress = e->UnwindInfoAddress;
  } else {
    const auto e = parser.ValueAtRva<IMAGE_ARM64_RUNTIME_FUNCTION_ENTRY>(rva);
    if (!e) return std::nullopt;
    f.beginAddress = e->BeginAddress;
    f.unwindInfoAddress = e->UnwindData;
    f.packed = (e->UnwindData & 3) != 0;
  }
  return f;
}

std::optional<UnwindInfo> DecodeUnwindInfo(const CPeParser& parser, uint32_t rva) {
  // Read as the loader maps the image (CPeParser::ReadRva): zeros in a
  // virtual tail. One translation for the header and one for all the codes,
  // as a walk over every entry asks for each record.
  UNWIND_INFO head;
  const auto off = parser.ReadRva(rva, &head, sizeof head);
  if (!off) return std::nullopt;
  UnwindInfo u;
  u.fileOffset = *off;
  u.version = head.VersionAndFlags & 7;
  u.flags = head.VersionAndFlags >> 3;
  u.sizeOfProlog = head.SizeOfProlog;
  u.countOfCodes = head.CountOfCodes;
  u.frameRegister = head.FrameRegisterAndOffset & 15;
  u.frameOffset = head.FrameRegisterAndOffset >> 4;
  const uint64_t codes = uint64_t(rva) + sizeof(UNWIND_INFO);
  u.codes.resize(u.countOfCodes);
  if (!parser.ReadRva(codes, u.codes.data(), 2 * uint64_t(u.countOfCodes))) {
    // Not all of them in the file: those that are, up to the first that is not.
    u.codes.clear();
    for (unsigned k = 0; k < u.countOfCodes; ++k) {
      const auto c = parser.ValueAtRva<uint16_t>(codes + 2 * k);
      if (!c) break;
      u.codes.push_back(*c);
    }
  }
  // The codes take an even number of slots; what follows them is 4-aligned.
  const uint64_t after = codes + 2 * ((uint64_t(u.countOfCodes) + 1) & ~uint64_t(1));
  if (u.flags & 4)
    u.chained = parser.ValueAtRva<IMAGE_RUNTIME_FUNCTION_ENTRY>(after);
  else if (u.flags & 3)
    u.handlerRva = parser.ValueAtRva<uint32_t>(after);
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
  static constexpr const char* kTexts[] = {"none", "complete", "partial entry", "past file", "unknown machine"};
  static_assert(std::size(kTexts) == ExceptionTable::kUnknownMachine + 1);
  return EnumText(end, kTexts);
}
