/*
 * Writes one JSON member per directory beyond the pages, each built from a walk over the parsed
 * image. Every writer turns a walk ending in kNone into null. Otherwise it opens an object that
 * starts with the directory's place and end, then fills tables through BeginTable and Row,
 * stopping a table as soon as Row refuses an entry. The TLS callbacks and the delay imports are
 * walked twice: once to learn how the table ends, once to stream rows straight into the writer.
 * WriteNullDirectoryMembers gives the same keys, all null, when there is no image.
 */
#include "DirectoryJson.h"

#include <optional>
#include <string>
#include <vector>

#include "JsonFields.h"
#include "JsonWriter.h"
#include "LargeTablesJson.h"
#include "format/PeParser.h"
#include "text/TableText.h"
#include "walk/BoundImportWalk.h"
#include "walk/ClrWalk.h"
#include "walk/DebugWalk.h"
#include "walk/DelayImportWalk.h"
#include "walk/LoadConfigWalk.h"
#include "walk/TlsWalk.h"

namespace {

// The callbacks are written as a second walk hands them over: the first,
// which keeps none, says how the array ends.
void WriteTls(JsonWriter& w, const CPeParser& parser) {
  // The callback keeps nothing and returns true, so this walk runs to its end and only yields the
  // fields and the end.
  const TlsDirectory tls = WalkTls(parser, [](const TlsCallback&) { return true; });
  if (tls.end == TlsDirectory::kNone) {
    w.Null();
    return;
  }
  w.BeginObject();
  WriteDirectoryPlace(w, tls.directoryRva, tls.directorySize, tls.fileOffset);
  WriteWide(w, "StartAddressOfRawData", tls.StartAddressOfRawData);
  WriteWide(w, "EndAddressOfRawData", tls.EndAddressOfRawData);
  WriteWide(w, "AddressOfIndex", tls.AddressOfIndex);
  WriteWide(w, "AddressOfCallBacks", tls.AddressOfCallBacks);
  w.Field("SizeOfZeroFill", tls.SizeOfZeroFill).Field("Characteristics", tls.Characteristics);
  w.Field("callbacksEnd", JsonEnumName(TlsEndText(tls.end)));
  w.BeginTable("callbacks");
  // Returning false when Row refuses an entry stops the walk; a callback with no section gets a
  // null section.
  WalkTls(parser, [&w](const TlsCallback& c) {
    if (!w.Row()) return false;
    w.BeginObject().Field("va", c.va).Key("vaHex").Hex(c.va).Key("rva").Number(c.rva).Key("section");
    c.section.empty() ? w.Null() : w.String(DecodeCp936(c.section));
    w.EndObject();
    return true;
  });
  w.EndTable().EndObject();
}

void WriteCodeView(JsonWriter& w, const std::optional<CodeViewRecord>& cv) {
  if (!cv) {
    w.Null();
    return;
  }
  // Any signature other than RSDS is written in the NB10 form. The fields that one form lacks are
  // written as null, so both forms carry the same keys.
  const bool rsds = cv->cvSignature == CV_SIGNATURE_RSDS;
  w.BeginObject().Field("format", rsds ? "RSDS" : "NB10").Key("guid");
  rsds ? w.String(GuidText(cv->guid)) : w.Null();
  w.Key("Signature");
  rsds ? w.Null() : w.Number(cv->signature);
  w.Key("Offset");
  rsds ? w.Null() : w.Number(cv->offset);
  w.Field("Age", cv->age).Field("PdbFileName", DecodeCp936(cv->pdbPath)).EndObject();
}

void WriteDebug(JsonWriter& w, const CPeParser& parser) {
  const DebugDirectory dbg = WalkDebugDirectory(parser);
  if (dbg.end == DebugDirectory::kNone) {
    w.Null();
    return;
  }
  w.BeginObject();
  // Unlike TLS, which writes its end as callbacksEnd, the debug directory passes its end text to
  // WriteDirectoryPlace.
  WriteDirectoryPlace(w, dbg.directoryRva, dbg.directorySize, dbg.fileOffset, DebugEndText(dbg.end));
  w.BeginTable("entries");
  for (const DebugEntry& e : dbg.entries) {
    // A refused row ends the entries, and EndTable still closes the array and the object.
    if (!w.Row()) break;
    const IMAGE_DEBUG_DIRECTORY& f = e.fields;
    w.BeginObject()
        .Field("fileOffset", e.fileOffset)
        .Field("Characteristics", f.Characteristics)
        .Field("TimeDateStamp", f.TimeDateStamp)
        .Field("MajorVersion", f.MajorVersion)
        .Field("MinorVersion", f.MinorVersion)
        .Field("Type", f.Type);
    const char* type = DebugTypeName(f.Type);
    w.Key("typeName");
    type ? w.String(type) : w.Null();
    w.Field("SizeOfData", f.SizeOfData)
        .Field("AddressOfRawData", f.AddressOfRawData)
        .Field("PointerToRawData", f.PointerToRawData);
    w.Key("dataOffset").Number(e.dataOffset).Field("dataInFile", e.dataInFile);
    WriteCodeView(w.Key("codeView"), e.codeView);
    w.Key("reproHash");
    // The repro hash, when present, is written as lowercase hex.
    e.reproHash ? w.String(hex::Bytes(*e.reproHash, hex::Case::kLower)) : w.Null();
    w.EndObject();
  }
  w.EndTable().EndObject();
}

void WriteGuardTable(JsonWriter& w, std::string_view key, const GuardTable& t) {
  w.Key(key);
  if (t.end == GuardTable::kNone) {
    w.Null();
    return;
  }
  // count and stride are written as read. rvas and flags are two arrays, each with its own row
  // limit, so they can end at different lengths.
  w.BeginObject().Field("end", JsonEnumName(GuardTableEndText(t.end))).Field("count", t.count).Field("stride", t.stride);
  w.BeginTable("rvas");
  for (const uint32_t rva : t.rvas) {
    if (!w.Row()) break;
    w.Number(rva);
  }
  w.EndTable().BeginTable("flags");
  for (const uint8_t f : t.flags) {
    if (!w.Row()) break;
    w.Number(f);
  }
  w.EndTable().EndObject();
}

void WriteLoadConfig(JsonWriter& w, const CPeParser& parser) {
  const LoadConfig lc = WalkLoadConfig(parser);
  if (lc.end == LoadConfig::kNone) {
    w.Null();
    return;
  }
  w.BeginObject();
  WriteDirectoryPlace(w, lc.directoryRva, lc.directorySize, lc.fileOffset, LoadConfigEndText(lc.end));
  w.Key("sizeExceedsDirectory").Bool(lc.sizeExceedsDirectory);
  // Every field of the structure, null past its Size or the file; the parts
  // of CodeIntegrity ("CodeIntegrity.Flags", ...) in an object of their own.
  std::string_view group;
  // Dotted names are grouped by their prefix. In the order A, CodeIntegrity.Flags,
  // CodeIntegrity.Catalog, B, the first dotted name opens the CodeIntegrity object, the second
  // reuses it, and B closes it. The names of a group must be adjacent, because a prefix seen again
  // after another one opens a second object under the same key.
  for (size_t i = 0; i < kLoadConfigFieldCount; ++i) {
    const LoadConfigFieldInfo& f = LoadConfigFieldOf(static_cast<LoadConfigField>(i));
    std::string_view name = f.name;
    const size_t dot = name.find('.');
    const std::string_view prefix = dot == std::string_view::npos ? std::string_view() : name.substr(0, dot);
    if (prefix != group) {
      if (!group.empty()) w.EndObject();
      if (!prefix.empty()) w.Key(prefix).BeginObject();
      group = prefix;
    }
    if (dot != std::string_view::npos) name = name.substr(dot + 1);
    // Fields 8 bytes wide in the 64-bit layout go through WriteWide; all others are plain numbers.
    if (f.size64 == 8)
      WriteWide(w, name, lc.values[i]);
    else
      w.Key(name).Number(lc.values[i]);
  }
  // Closes a group left open when the last field is a dotted one.
  if (!group.empty()) w.EndObject();
  w.Key("GuardFlagsNames");
  // Flag names are written only when GuardFlags was read; otherwise null.
  if (const auto& flags = lc[LoadConfigField::GuardFlags])
    WriteNames(w, GuardFlagNames(static_cast<uint32_t>(*flags)));
  else
    w.Null();
  WriteGuardTable(w, "seHandlers", lc.seHandlers);
  WriteGuardTable(w, "guardCFFunctions", lc.guardCFFunctions);
  WriteGuardTable(w, "guardAddressTakenIatEntries", lc.guardAddressTakenIat);
  WriteGuardTable(w, "guardLongJumpTargets", lc.guardLongJumpTargets);
  WriteGuardTable(w, "guardEHContinuations", lc.guardEHContinuations);
  w.EndObject();
}

// A delay import descriptor's fields, its object left open.
void WriteDelayDescriptor(JsonWriter& w, const DelayImportDescriptor& d) {
  const IMAGE_DELAYLOAD_DESCRIPTOR& f = d.fields;
  w.BeginObject()
      .Field("fileOffset", d.fileOffset)
      .Field("Attributes", f.Attributes)
      .Field("DllNameRVA", f.DllNameRVA)
      .Field("ModuleHandleRVA", f.ModuleHandleRVA)
      .Field("ImportAddressTableRVA", f.ImportAddressTableRVA)
      .Field("ImportNameTableRVA", f.ImportNameTableRVA)
      .Field("BoundImportAddressTableRVA", f.BoundImportAddressTableRVA)
      .Field("UnloadInformationTableRVA", f.UnloadInformationTableRVA)
      .Field("TimeDateStamp", f.TimeDateStamp);
  w.Key("rvaBased").Bool(d.rvaBased);
  WriteImageText(w.Key("dll"), d.dllName);
}

// The descriptors are written as a second walk hands them over: the first,
// which keeps none, says how the table ends.
void WriteDelayImports(JsonWriter& w, const CPeParser& parser) {
  // A counting walk that keeps no descriptors; it only tells whether and how the table ends.
  DelayImportCounter counter;
  const DelayImportTable t = WalkDelayImports(parser, counter);
  if (t.end == DelayImportTable::kNone) {
    w.Null();
    return;
  }
  w.BeginObject();
  WriteDirectoryPlace(w, t.directoryRva, t.directorySize, t.fileOffset, DelayImportEndText(t.end));
  // Descriptor leaves the descriptor object and its functions array open for the Function calls
  // that follow. m_open records that, so EndDescriptor closes only what Descriptor opened, and a
  // refused descriptor row leaves nothing to close.
  class Writer : public DelayImportVisitor {
   public:
    explicit Writer(JsonWriter& out) : m_w(out) {}
    bool Descriptor(const DelayImportDescriptor& d) override {
      if (!m_w.Row()) return false;
      WriteDelayDescriptor(m_w, d);
      m_w.BeginTable("functions");
      m_open = true;
      return true;
    }
    bool Function(const DelayImportFunction& fn) override {
      if (!m_w.Row()) return false;
      // Both the value and the IAT value are written as a number and again as hex.
      m_w.BeginObject().Field("rva", fn.rva).Field("value", fn.value).Key("valueHex").Hex(fn.value);
      m_w.Key("ordinal").Number(fn.ordinal).Key("hint").Number(fn.hint);
      WriteImageText(m_w.Key("name"), fn.name);
      m_w.Key("iatValue").Number(fn.iatValue).Key("iatValueHex").Hex(fn.iatValue).EndObject();
      return true;
    }
    void EndDescriptor() override {
      if (m_open) m_w.EndTable().EndObject();
      m_open = false;
    }

   private:
    JsonWriter& m_w;
    bool m_open = false;
  } writer(w);
  w.BeginTable("descriptors");
  WalkDelayImports(parser, writer);
  w.EndTable().EndObject();
}

void WriteBoundImports(JsonWriter& w, const CPeParser& parser) {
  const BoundImportTable t = WalkBoundImports(parser);
  if (t.end == BoundImportTable::kNone) {
    w.Null();
    return;
  }
  w.BeginObject();
  WriteDirectoryPlace(w, t.directoryRva, t.directorySize, t.fileOffset, BoundImportEndText(t.end));
  w.BeginTable("descriptors");
  // Descriptors and their forwarders are both rows, so the row limit can end the inner table as
  // well as the outer one.
  for (const BoundImportDescriptor& d : t.descriptors) {
    if (!w.Row()) break;
    w.BeginObject()
        .Field("fileOffset", d.fileOffset)
        .Field("TimeDateStamp", d.timeDateStamp)
        .Field("OffsetModuleName", d.offsetModuleName)
        .Field("NumberOfModuleForwarderRefs", d.numberOfModuleForwarderRefs);
    WriteImageText(w.Key("moduleName"), d.moduleName);
    w.BeginTable("forwarders");
    for (const BoundForwarderRef& f : d.forwarders) {
      if (!w.Row()) break;
      w.BeginObject()
          .Field("TimeDateStamp", f.timeDateStamp)
          .Field("OffsetModuleName", f.offsetModuleName)
          .Field("Reserved", f.reserved);
      WriteImageText(w.Key("moduleName"), f.moduleName).EndObject();
    }
    w.EndTable().EndObject();
  }
  w.EndTable().EndObject();
}

void WriteClrMetadata(JsonWriter& w, const ClrMetadata& md) {
  if (md.end == ClrMetadata::kNone) {
    w.Null();
    return;
  }
  // With a bad signature the header's numbers and version are null but keep their keys, while the
  // end, file offset and size in the file are always written.
  const bool read = md.end != ClrMetadata::kBadSignature;
  const auto number = [&](std::string_view key, uint64_t v) {
    w.Key(key);
    read ? w.Number(v) : w.Null();
  };
  w.BeginObject().Field("end", JsonEnumName(ClrMetadataEndText(md.end))).Field("fileOffset", md.fileOffset);
  w.Field("sizeInFile", md.sizeInFile);
  number("MajorVersion", md.majorVersion);
  number("MinorVersion", md.minorVersion);
  number("Length", md.versionLength);
  w.Key("Version");
  read ? w.String(DecodeCp936(md.version)) : w.Null();
  number("Flags", md.flags);
  number("Streams", md.streamCount);
  w.BeginTable("streams");
  for (const ClrStream& s : md.streams) {
    if (!w.Row()) break;
    w.BeginObject().Field("Name", DecodeCp936(s.name)).Field("Offset", s.offset).Field("Size", s.size);
    w.Field("headerOffset", s.headerOffset).EndObject();
  }
  w.EndTable().Key("tables");
  // Without a tables header, tables is null and the metadata object is closed here.
  if (!md.tables) {
    w.Null().EndObject();
    return;
  }
  const ClrTablesHeader& t = *md.tables;
  w.BeginObject()
      .Field("MajorVersion", t.majorVersion)
      .Field("MinorVersion", t.minorVersion)
      .Field("HeapSizes", t.heapSizes);
  WriteWide(w, "Valid", t.valid);
  WriteWide(w, "Sorted", t.sorted);
  // rows is a plain array, not a table, so every row count is written regardless of the row limit.
  w.Key("cut").Bool(t.cut).Key("rows").BeginArray();
  for (const ClrTableRows& r : t.rows) {
    const char* name = ClrTableName(r.index);
    w.BeginObject().Field("index", r.index).Key("name");
    name ? w.String(name) : w.Null();
    w.Field("rows", r.rows).EndObject();
  }
  w.EndArray().EndObject().EndObject();
}

void WriteClr(JsonWriter& w, const CPeParser& parser) {
  const ClrInfo clr = WalkClr(parser);
  if (clr.end == ClrInfo::kNone) {
    w.Null();
    return;
  }
  w.BeginObject();
  WriteDirectoryPlace(w, clr.directoryRva, clr.directorySize, clr.fileOffset, ClrEndText(clr.end));
  w.Key("header");
  // An incomplete walk gives null for both header and metadata, and the object is closed early.
  if (clr.end != ClrInfo::kComplete) {
    w.Null().Key("metadata").Null().EndObject();
    return;
  }
  const IMAGE_COR20_HEADER& h = clr.header;
  w.BeginObject()
      .Field("cb", h.cb)
      .Field("MajorRuntimeVersion", h.MajorRuntimeVersion)
      .Field("MinorRuntimeVersion", h.MinorRuntimeVersion);
  WriteDataDirectory(w, "MetaData", h.MetaDataRva, h.MetaDataSize);
  w.Field("Flags", h.Flags);
  WriteNames(w.Key("FlagsNames"), ClrFlagNames(h.Flags));
  w.Field("EntryPointTokenOrRva", h.EntryPointTokenOrRva);
  WriteDataDirectory(w, "Resources", h.ResourcesRva, h.ResourcesSize);
  WriteDataDirectory(w, "StrongNameSignature", h.StrongNameSignatureRva, h.StrongNameSignatureSize);
  WriteDataDirectory(w, "CodeManagerTable", h.CodeManagerTableRva, h.CodeManagerTableSize);
  WriteDataDirectory(w, "VTableFixups", h.VTableFixupsRva, h.VTableFixupsSize);
  WriteDataDirectory(w, "ExportAddressTableJumps", h.ExportAddressTableJumpsRva, h.ExportAddressTableJumpsSize);
  WriteDataDirectory(w, "ManagedNativeHeader", h.ManagedNativeHeaderRva, h.ManagedNativeHeaderSize);
  w.EndObject();
  // WriteClrMetadata writes null itself when the metadata walk found nothing.
  WriteClrMetadata(w.Key("metadata"), clr.metadata);
  w.EndObject();
}

// The keys WriteDirectoryMembers writes, in the same order, so that WriteNullDirectoryMembers
// gives a document of the same shape.
constexpr const char* kMembers[] = {"tls", "debug", "loadConfig", "delayImports", "boundImports", "exceptions", "clr",
                                    "coffSymbols"};

}  // namespace

// The order of keys here must match kMembers.
void WriteDirectoryMembers(JsonWriter& w, const CPeParser& parser) {
  WriteTls(w.Key("tls"), parser);
  WriteDebug(w.Key("debug"), parser);
  WriteLoadConfig(w.Key("loadConfig"), parser);
  WriteDelayImports(w.Key("delayImports"), parser);
  WriteBoundImports(w.Key("boundImports"), parser);
  WriteExceptionsJson(w.Key("exceptions"), parser);
  WriteClr(w.Key("clr"), parser);
  WriteCoffSymbolsJson(w.Key("coffSymbols"), parser);
}

// Each directory key with a null value, for a document with no image to walk.
void WriteNullDirectoryMembers(JsonWriter& w) {
  for (const char* key : kMembers) w.Key(key).Null();
}
