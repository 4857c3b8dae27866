#include "DirectoryDump.h"

#include <string>
#include <vector>

#include "Output.h"
#include "TerminalText.h"
#include "format/PeParser.h"
#include "text/DirectoryCells.h"
#include "text/TableText.h"
#include "walk/BoundImportWalk.h"
#include "walk/ClrWalk.h"
#include "walk/CoffSymbolWalk.h"
#include "walk/DebugWalk.h"
#include "walk/DelayImportWalk.h"
#include "walk/ExceptionWalk.h"
#include "walk/HeaderFlags.h"
#include "walk/LoadConfigWalk.h"
#include "walk/TlsWalk.h"

namespace {

using dircell::Dec;
using dircell::H32;
using dircell::H64;
using dircell::Join;
using dircell::Name;

// A value and the names of its bits or its code, after one space when there are any.
std::string Named(const std::string& value, const std::string& names) { return names.empty() ? value : value + " " + names; }

void Field(Out& out, const std::string& label, const std::string& value) { out.Line(TabLine({label, value})); }

void PrintHeaderFlags(Out& out, const CPeParser& parser) {
  out.Line("[Header Flags]");
  if (const IMAGE_FILE_HEADER* fh = parser.GetFileHeader()) {
    const char* machine = MachineName(fh->Machine);
    Field(out, "Machine", Named(H32(fh->Machine), machine ? machine : ""));
    Field(out, "Characteristics", Named(H32(fh->Characteristics), Join(FileCharacteristicsText(fh->Characteristics))));
  }
  const auto opt = parser.OptionalHeaderOffset();
  const ImageBytes& image = parser.Bytes();
  if (opt) {
    const auto subsystem = image.Value<uint16_t>(*opt + offsetof(IMAGE_OPTIONAL_HEADER32, Subsystem));
    const auto dll = image.Value<uint16_t>(*opt + offsetof(IMAGE_OPTIONAL_HEADER32, DllCharacteristics));
    if (subsystem) {
      const char* name = SubsystemName(*subsystem);
      Field(out, "Subsystem", Named(H32(*subsystem), name ? name : ""));
    }
    if (dll) Field(out, "DllCharacteristics", Named(H32(*dll), Join(DllCharacteristicsText(*dll))));
  }
  for (int i = 0, n = parser.GetSectionCount(); i < n; ++i) {
    const IMAGE_SECTION_HEADER& h = *parser.GetSectionHeader(i);
    const std::optional<std::string> longName = LongSectionName(parser, h);
    out.Line(TabLine({DecodeCp936(CPeParser::SectionNameText(h)), Name(longName), H32(h.Characteristics),
                      Join(SectionCharacteristicsText(h.Characteristics))}));
  }
}

void PrintTls(Out& out, const CPeParser& parser) {
  const TlsDirectory tls = WalkTls(parser);
  if (tls.end == TlsDirectory::kNone) return;
  out.Line("[TLS]");
  Field(out, "StartAddressOfRawData", H64(tls.StartAddressOfRawData));
  Field(out, "EndAddressOfRawData", H64(tls.EndAddressOfRawData));
  Field(out, "AddressOfIndex", H64(tls.AddressOfIndex));
  Field(out, "AddressOfCallBacks", H64(tls.AddressOfCallBacks));
  Field(out, "SizeOfZeroFill", H32(tls.SizeOfZeroFill));
  Field(out, "Characteristics", H32(tls.Characteristics));
  Field(out, "Callbacks", TlsEndText(tls.end));
  for (const TlsCallback& c : tls.callbacks)
    out.Line(TabLine({"", H64(c.va), c.rva ? H32(*c.rva) : "", DecodeCp936(c.section)}));
}

void PrintDebug(Out& out, const CPeParser& parser) {
  const DebugDirectory dbg = WalkDebugDirectory(parser);
  if (dbg.end == DebugDirectory::kNone) return;
  out.Line("[Debug]");
  for (const DebugEntry& e : dbg.entries) {
    const char* type = DebugTypeName(e.fields.Type);
    out.Line(TabLine({type ? type : Dec(e.fields.Type), H32(e.fields.TimeDateStamp), H32(e.fields.SizeOfData),
                      H32(e.fields.AddressOfRawData), H32(e.fields.PointerToRawData)}));
    if (e.codeView && e.codeView->cvSignature == CV_SIGNATURE_RSDS)
      out.Line(TabLine({"", "RSDS", GuidText(e.codeView->guid), Dec(e.codeView->age), DecodeCp936(e.codeView->pdbPath)}));
    else if (e.codeView)
      out.Line(TabLine({"", "NB10", H32(e.codeView->signature), Dec(e.codeView->age), DecodeCp936(e.codeView->pdbPath)}));
    if (e.reproHash) out.Line(TabLine({"", "REPRO", hex::Bytes(*e.reproHash)}));
  }
  if (dbg.end != DebugDirectory::kComplete) Field(out, "End", DebugEndText(dbg.end));
}

void PrintGuardTable(Out& out, const char* label, const GuardTable& t) {
  if (t.end == GuardTable::kNone) return;
  Field(out, label, Dec(t.rvas.size()) + " " + GuardTableEndText(t.end));
  for (size_t i = 0; i < t.rvas.size(); ++i)
    out.Line(TabLine({"", H32(t.rvas[i]), i < t.flags.size() ? CPeParser::Hex8(t.flags[i]) : ""}));
}

void PrintLoadConfig(Out& out, const CPeParser& parser) {
  const LoadConfig lc = WalkLoadConfig(parser);
  if (lc.end == LoadConfig::kNone) return;
  out.Line("[Load Config]");
  for (size_t i = 0; i < kLoadConfigFieldCount; ++i) {
    if (!lc.values[i]) continue;
    const LoadConfigFieldInfo& f = LoadConfigFieldOf(static_cast<LoadConfigField>(i));
    const uint64_t v = *lc.values[i];
    std::string text = (lc.pe64 ? f.size64 : f.size32) == 8 ? H64(v) : H32(v);
    if (static_cast<LoadConfigField>(i) == LoadConfigField::GuardFlags)
      text = Named(text, Join(GuardFlagNames(static_cast<uint32_t>(v))));
    Field(out, f.name, text);
  }
  if (lc.sizeExceedsDirectory) Field(out, "Note", "Size exceeds the directory's size");
  if (lc.end != LoadConfig::kComplete) Field(out, "End", LoadConfigEndText(lc.end));
  PrintGuardTable(out, "SEHandlers", lc.seHandlers);
  PrintGuardTable(out, "GuardCFFunctions", lc.guardCFFunctions);
  PrintGuardTable(out, "GuardAddressTakenIatEntries", lc.guardAddressTakenIat);
  PrintGuardTable(out, "GuardLongJumpTargets", lc.guardLongJumpTargets);
  PrintGuardTable(out, "GuardEHContinuations", lc.guardEHContinuations);
}

void PrintDelayImports(Out& out, const CPeParser& parser) {
  const DelayImportTable t = WalkDelayImports(parser);
  if (t.end == DelayImportTable::kNone) return;
  out.Line("[Delay Import]");
  for (const DelayImportDescriptor& d : t.descriptors) {
    const IMAGE_DELAYLOAD_DESCRIPTOR& f = d.fields;
    out.Line(TabLine({Name(d.dllName), H32(f.Attributes), H32(f.ModuleHandleRVA), H32(f.ImportAddressTableRVA),
                      H32(f.ImportNameTableRVA), H32(f.BoundImportAddressTableRVA), H32(f.UnloadInformationTableRVA),
                      H32(f.TimeDateStamp)}));
    for (const DelayImportFunction& fn : d.functions)
      out.Line(TabLine({"", H32(fn.rva), H64(fn.value), fn.hint ? hex::Fixed(*fn.hint, 4) : "",
                        fn.ordinal ? Dec(*fn.ordinal) : Name(fn.name)}));
  }
  if (t.end != DelayImportTable::kComplete) Field(out, "End", DelayImportEndText(t.end));
}

void PrintBoundImports(Out& out, const CPeParser& parser) {
  const BoundImportTable t = WalkBoundImports(parser);
  if (t.end == BoundImportTable::kNone) return;
  out.Line("[Bound Import]");
  for (const BoundImportDescriptor& d : t.descriptors) {
    out.Line(TabLine({Name(d.moduleName), H32(d.timeDateStamp), Dec(d.numberOfModuleForwarderRefs)}));
    for (const BoundForwarderRef& f : d.forwarders) out.Line(TabLine({"", Name(f.moduleName), H32(f.timeDateStamp)}));
  }
  if (t.end != BoundImportTable::kComplete) Field(out, "End", BoundImportEndText(t.end));
}

void PrintExceptions(Out& out, const CPeParser& parser) {
  const ExceptionTable t = WalkExceptions(parser);
  if (t.end == ExceptionTable::kNone) return;
  out.Line("[Exception]");
  Field(out, "Entries", Dec(t.count) + " " + ExceptionEndText(t.end));
  for (uint64_t i = 0; i < t.count; ++i) {
    const std::optional<RuntimeFunction> f = ExceptionEntryAt(parser, t, i);
    if (!f) break;
    if (t.form == ExceptionTable::kArm) {
      out.Line(TabLine({H32(f->beginAddress), H32(f->unwindInfoAddress), f->packed ? "packed" : ""}));
      continue;
    }
    std::vector<std::string> cells{H32(f->beginAddress), H32(f->endAddress), H32(f->unwindInfoAddress)};
    if (const std::optional<UnwindInfo> u = DecodeUnwindInfo(parser, f->unwindInfoAddress)) {
      std::string flags;
      for (const char* n : UnwindFlagNames(u->flags)) flags += (flags.empty() ? "" : " ") + std::string(n);
      cells.insert(cells.end(), {Dec(u->version), flags, Dec(u->sizeOfProlog), Dec(u->countOfCodes),
                                 Dec(u->frameRegister), u->handlerRva ? H32(*u->handlerRva) : ""});
    }
    out.Line(TabLine(cells));
  }
}

void PrintClr(Out& out, const CPeParser& parser) {
  const ClrInfo clr = WalkClr(parser);
  if (clr.end == ClrInfo::kNone) return;
  out.Line("[CLR]");
  if (clr.end != ClrInfo::kComplete) {
    Field(out, "End", ClrEndText(clr.end));
    return;
  }
  const IMAGE_COR20_HEADER& h = clr.header;
  Field(out, "cb", H32(h.cb));
  Field(out, "RuntimeVersion", Dec(h.MajorRuntimeVersion) + "." + Dec(h.MinorRuntimeVersion));
  Field(out, "MetaData", H32(h.MetaDataRva) + " " + H32(h.MetaDataSize));
  Field(out, "Flags", Named(H32(h.Flags), Join(ClrFlagNames(h.Flags))));
  Field(out, "EntryPointToken", H32(h.EntryPointTokenOrRva));
  Field(out, "Resources", H32(h.ResourcesRva) + " " + H32(h.ResourcesSize));
  Field(out, "StrongNameSignature", H32(h.StrongNameSignatureRva) + " " + H32(h.StrongNameSignatureSize));
  const ClrMetadata& md = clr.metadata;
  if (md.end == ClrMetadata::kNone) return;
  Field(out, "Metadata", ClrMetadataEndText(md.end));
  if (md.end == ClrMetadata::kBadSignature) return;
  Field(out, "Version", DecodeCp936(md.version));
  for (const ClrStream& s : md.streams) out.Line(TabLine({"", DecodeCp936(s.name), H32(s.offset), H32(s.size)}));
  if (md.tables)
    for (const ClrTableRows& r : md.tables->rows) {
      const char* name = ClrTableName(r.index);
      out.Line(TabLine({"", name ? name : CPeParser::Hex8(r.index), Dec(r.rows)}));
    }
}

void PrintCoffSymbols(Out& out, const CPeParser& parser) {
  const CoffSymbolTable t = WalkCoffSymbols(parser);
  if (t.end == CoffSymbolTable::kNone) return;
  out.Line("[COFF Symbols]");
  Field(out, "Symbols", Dec(t.count) + " " + CoffSymbolEndText(t.end));
  Field(out, "Strings", H32(t.stringTableSize) + " " + CoffStringsEndText(t.stringsEnd));
  ForEachCoffSymbol(parser, t, [&](const CoffSymbol& s) {
    const char* cls = StorageClassName(s.storageClass);
    out.Line(TabLine({Dec(s.index), DecodeCp936(s.name), H32(s.value), std::to_string(s.sectionNumber),
                      hex::Fixed(s.type, 4), cls ? cls : Dec(s.storageClass), Dec(s.numberOfAuxSymbols)}));
  });
}

}  // namespace

void PrintDirectories(Out& out, const CPeParser& parser) {
  if (!parser.HoldsPeImage()) return;
  PrintHeaderFlags(out, parser);
  PrintTls(out, parser);
  PrintDebug(out, parser);
  PrintLoadConfig(out, parser);
  PrintDelayImports(out, parser);
  PrintBoundImports(out, parser);
  PrintExceptions(out, parser);
  PrintClr(out, parser);
  PrintCoffSymbols(out, parser);
}
