/*
 * Writes the exception directory and the COFF symbol table as JSON. Each entry is fetched from the
 * parser and written as a compact array as soon as it is met, so neither table is ever held whole.
 * Both open with their header members, then one table whose rows stop at the output bound. An
 * image without the table gets null.
 */
#include "LargeTablesJson.h"

#include <algorithm>
#include <optional>

#include "JsonFields.h"
#include "JsonWriter.h"
#include "format/PeParser.h"
#include "text/TableText.h"
#include "walk/CoffSymbolWalk.h"
#include "walk/ExceptionWalk.h"

void WriteExceptionsJson(JsonWriter& w, const CPeParser& parser) {
  const ExceptionTable t = WalkExceptions(parser);
  if (t.end == ExceptionTable::kNone) {
    w.Null();
    return;
  }
  const bool x64 = t.form == ExceptionTable::kX64;
  // About 60 bytes an x64 entry with its unwind information, 20 an ARM one.
  std::string& out = w.out();
  // The reserve is for the expected output and is capped at 5 MiB. With an empty string, 100000
  // x64 entries ask for 6000000 bytes, but the reserve stops at 5242880.
  out.reserve(std::min<uint64_t>(out.size() + t.count * (x64 ? 60 : 20), 5u << 20));
  w.BeginObject();
  WriteDirectoryPlace(w, t.directoryRva, t.directorySize, t.fileOffset, ExceptionEndText(t.end));
  w.Key("form");
  t.form == ExceptionTable::kNoForm ? w.Null() : w.String(x64 ? "x64" : "arm");
  w.Field("entrySize", t.entrySize).Field("count", t.count);
  w.BeginTable("entries");
  for (uint64_t i = 0; i < t.count; ++i) {
    const std::optional<RuntimeFunction> f = ExceptionEntryAt(parser, t, i);
    // An entry that cannot be read ends the table there. Row is then not called, so only the
    // output bound ever marks this table cut.
    if (!f || !w.Row()) break;
    // A non-x64 row has three values. An x64 row always has ten: begin, end and unwind address,
    // then seven unwind fields or seven nulls.
    if (!x64) {
      w.BeginArray().Number(f->beginAddress).Number(f->unwindInfoAddress).Bool(f->packed).EndArray();
      continue;
    }
    w.BeginArray().Number(f->beginAddress).Number(f->endAddress).Number(f->unwindInfoAddress);
    if (const std::optional<UnwindInfo> u = DecodeUnwindInfo(parser, f->unwindInfoAddress)) {
      w.Number(u->version).Number(u->flags).Number(u->sizeOfProlog).Number(u->countOfCodes);
      w.Number(u->frameRegister).Number(u->frameOffset).Number(u->handlerRva);
    } else {
      for (int k = 0; k < 7; ++k) w.Null();
    }
    w.EndArray();
  }
  w.EndTable().EndObject();
}

void WriteCoffSymbolsJson(JsonWriter& w, const CPeParser& parser) {
  const CoffSymbolTable t = WalkCoffSymbols(parser);
  if (t.end == CoffSymbolTable::kNone) {
    w.Null();
    return;
  }
  std::string& out = w.out();
  out.reserve(std::min<uint64_t>(out.size() + t.count * 40, 5u << 20));
  w.BeginObject()
      .Field("PointerToSymbolTable", t.fileOffset)
      .Field("NumberOfSymbols", t.numberOfSymbols)
      .Field("count", t.count)
      .Field("end", JsonEnumName(CoffSymbolEndText(t.end)));
  w.Key("stringTable")
      .BeginObject()
      .Field("fileOffset", t.stringTableOffset)
      .Field("size", t.stringTableSize)
      .Field("end", JsonEnumName(CoffStringsEndText(t.stringsEnd)))
      .EndObject();
  w.BeginTable("symbols");
  ForEachCoffSymbol(parser, t, [&](const CoffSymbol& s) {
    // The callback answers false once Row refuses. Row keeps refusing for a cut table, so no later
    // symbol is written in any case.
    if (!w.Row()) return false;
    w.BeginArray().Number(s.index).String(DecodeCp936(s.name)).Number(s.value).Signed(s.sectionNumber);
    w.Number(s.type).Number(s.storageClass).Number(s.numberOfAuxSymbols).EndArray();
    return true;
  });
  w.EndTable().EndObject();
}
