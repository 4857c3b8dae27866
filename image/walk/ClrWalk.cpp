/*
 * Reads the .NET header that a data directory points to, then the metadata it names. That metadata
 * is the root with its version text, the stream headers after it, and the row counts of the first
 * "#~" or "#-" stream. WalkClr fills ClrInfo and hands the header to ReadMetadata. ReadMetadata
 * calls ReadStreams and then ReadTables on the part of the metadata that lies in the file. Each
 * stage records where it stopped in its own end field, so a complete header can carry metadata
 * that is cut or has a bad signature.
 */
#include "walk/ClrWalk.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "format/EnumText.h"
#include "walk/HeaderFlags.h"
#include "walk/RvaReader.h"

namespace {

constexpr uint32_t kMaxStreamName = 32;

// The stream headers: offset, size, then the name up to its NUL, padded to a
// multiple of 4 bytes; `region` holds the metadata bytes in the file.
void ReadStreams(std::span<const uint8_t> region, uint64_t regionOffset, uint64_t at, ClrMetadata& md) {
  // kComplete is set first and overwritten on a cut. A stream count of 0 leaves it kComplete with
  // no streams.
  md.end = ClrMetadata::kComplete;
  for (uint32_t s = 0; s < md.streamCount; ++s) {
    // Testing at > size first keeps the subtraction from wrapping.
    if (at > region.size() || region.size() - at < 8) {
      md.end = ClrMetadata::kPastMetadata;
      return;
    }
    ClrStream stream;
    stream.headerOffset = regionOffset + at;
    std::memcpy(&stream.offset, region.data() + at, 4);
    std::memcpy(&stream.size, region.data() + at + 4, 4);
    const uint64_t nameAt = at + 8;
    // The name's NUL must lie within 32 bytes and within the region. A longer name, or one cut by
    // the region's end, stops the walk.
    const uint64_t room = std::min<uint64_t>(region.size() - nameAt, kMaxStreamName);
    const auto* p = reinterpret_cast<const char*>(region.data() + nameAt);
    const void* nul = std::memchr(p, 0, static_cast<size_t>(room));
    if (nul == nullptr) {
      md.end = ClrMetadata::kPastMetadata;
      return;
    }
    stream.name.assign(p, static_cast<size_t>(static_cast<const char*>(nul) - p));
    // The name, its NUL and padding to 4 bytes: "#~" takes 2+1 rounded to 4 bytes, and "#Strings"
    // takes 8+1 rounded to 12.
    at = nameAt + ((stream.name.size() + 1 + 3) & ~uint64_t(3));
    md.streams.push_back(std::move(stream));
  }
}

void ReadTables(std::span<const uint8_t> region, const ClrStream& stream, ClrMetadata& md) {
  // The stream's offset counts from the metadata root and its size is clipped to the region. A
  // stream too short for the tables header leaves md.tables unset.
  if (stream.offset > region.size()) return;
  const std::span<const uint8_t> bytes =
      region.subspan(stream.offset, static_cast<size_t>(std::min<uint64_t>(stream.size, region.size() - stream.offset)));
  if (bytes.size() < sizeof(METADATA_TABLES_HEADER)) return;
  METADATA_TABLES_HEADER h;
  std::memcpy(&h, bytes.data(), sizeof h);
  ClrTablesHeader& t = md.tables.emplace();
  t.majorVersion = h.MajorVersion;
  t.minorVersion = h.MinorVersion;
  t.heapSizes = h.HeapSizes;
  t.valid = h.Valid;
  t.sorted = h.Sorted;
  uint64_t at = sizeof h;
  // A 4-byte row count follows the header for each bit set in Valid, in order of bit number. With
  // bits 0, 1 and 2 set there are three counts.
  for (uint8_t i = 0; i < 64; ++i) {
    if ((h.Valid >> i & 1) == 0) continue;
    // at never passes bytes.size(), since each step first checks that 4 bytes remain. A cut keeps
    // the counts read so far and sets cut.
    if (bytes.size() - at < 4) {
      t.cut = true;
      return;
    }
    ClrTableRows& r = t.rows.emplace_back();
    r.index = i;
    std::memcpy(&r.rows, bytes.data() + at, 4);
    at += 4;
  }
}

void ReadMetadata(const RvaReader& reader, const IMAGE_COR20_HEADER& h, ClrMetadata& md) {
  // A zero RVA, or one that maps to no file offset, leaves md.end at kNone.
  if (h.MetaDataRva == 0) return;
  const auto off = reader.Offset(h.MetaDataRva);
  if (!off) return;
  md.fileOffset = *off;
  const RvaReader::Mapped mapped = reader.Read(h.MetaDataRva, h.MetaDataSize);
  const std::span<const uint8_t> region = mapped.bytes;
  md.sizeInFile = mapped.inFile;
  METADATA_ROOT root;
  // A root not wholly in the file counts as a bad signature, the same as a wrong one.
  if (region.size() < sizeof root) {
    md.end = ClrMetadata::kBadSignature;
    return;
  }
  std::memcpy(&root, region.data(), sizeof root);
  if (root.Signature != METADATA_SIGNATURE) {
    md.end = ClrMetadata::kBadSignature;
    return;
  }
  md.majorVersion = root.MajorVersion;
  md.minorVersion = root.MinorVersion;
  md.versionLength = root.Length;
  // The version text takes root.Length bytes after the root, clipped to the region. It ends at its
  // first NUL, or else at that length.
  const uint64_t versionRoom = std::min<uint64_t>(root.Length, region.size() - sizeof root);
  const auto* v = reinterpret_cast<const char*>(region.data() + sizeof root);
  const void* nul = std::memchr(v, 0, static_cast<size_t>(versionRoom));
  md.version.assign(v, nul ? static_cast<size_t>(static_cast<const char*>(nul) - v) : static_cast<size_t>(versionRoom));
  // The flags and the stream count, 2 bytes each, follow the declared version length, not the
  // text's length.
  const uint64_t flagsAt = sizeof root + uint64_t(root.Length);
  if (flagsAt > region.size() || region.size() - flagsAt < 4) {
    md.end = ClrMetadata::kPastMetadata;
    return;
  }
  std::memcpy(&md.flags, region.data() + flagsAt, 2);
  std::memcpy(&md.streamCount, region.data() + flagsAt + 2, 2);
  ReadStreams(region, *off, flagsAt + 4, md);
  // Only the first stream named "#~" or "#-" is read for row counts.
  for (const ClrStream& s : md.streams)
    if (s.name == "#~" || s.name == "#-") {
      ReadTables(region, s, md);
      break;
    }
}

}  // namespace

ClrInfo WalkClr(const CPeParser& parser) {
  ClrInfo clr;
  RvaReader reader(parser);
  const auto dir = reader.DirectoryStart(DirectoryIndex::kClr);
  if (!dir) return clr;
  clr.directoryRva = dir->rva;
  clr.directorySize = dir->size;
  clr.fileOffset = dir->offset;
  const auto h = reader.Value<IMAGE_COR20_HEADER>(dir->rva);
  if (!h) {
    clr.end = ClrInfo::kPastFile;
    return clr;
  }
  // kComplete covers the header alone; the metadata's result lies in clr.metadata.end.
  clr.end = ClrInfo::kComplete;
  clr.header = *h;
  ReadMetadata(reader, *h, clr.metadata);
  return clr;
}

std::vector<std::string> ClrFlagNames(uint32_t flags) {
  static constexpr FlagName kFlags[] = {
      {0x00000001, "COMIMAGE_FLAGS_ILONLY"},
      {0x00000002, "COMIMAGE_FLAGS_32BITREQUIRED"},
      {0x00000004, "COMIMAGE_FLAGS_IL_LIBRARY"},
      {0x00000008, "COMIMAGE_FLAGS_STRONGNAMESIGNED"},
      {0x00000010, "COMIMAGE_FLAGS_NATIVE_ENTRYPOINT"},
      {0x00010000, "COMIMAGE_FLAGS_TRACKDEBUGDATA"},
      {0x00020000, "COMIMAGE_FLAGS_32BITPREFERRED"},
  };
  return FlagNames(kFlags, flags);
}

const char* ClrTableName(uint8_t index) {
  static constexpr const char* kNames[] = {
      "Module", "TypeRef", "TypeDef", "FieldPtr", "Field", "MethodPtr", "MethodDef", "ParamPtr", "Param",
      "InterfaceImpl", "MemberRef", "Constant", "CustomAttribute", "FieldMarshal", "DeclSecurity", "ClassLayout",
      "FieldLayout", "StandAloneSig", "EventMap", "EventPtr", "Event", "PropertyMap", "PropertyPtr", "Property",
      "MethodSemantics", "MethodImpl", "ModuleRef", "TypeSpec", "ImplMap", "FieldRVA", "ENCLog", "ENCMap",
      "Assembly", "AssemblyProcessor", "AssemblyOS", "AssemblyRef", "AssemblyRefProcessor", "AssemblyRefOS",
      "File", "ExportedType", "ManifestResource", "NestedClass", "GenericParam", "MethodSpec",
      "GenericParamConstraint", nullptr, nullptr, nullptr,
      // The portable PDB tables.
      "Document", "MethodDebugInformation", "LocalScope", "LocalVariable", "LocalConstant", "ImportScope",
      "StateMachineMethod", "CustomDebugInformation"};
  // The table has 56 entries. Indices 45 to 47 hold null, every index from 56 gives null, and the
  // portable PDB names start at 48.
  return index < std::size(kNames) ? kNames[index] : nullptr;
}

const char* ClrEndText(ClrInfo::End end) {
  static constexpr const char* kTexts[] = {"none", "past file", "complete"};
  // The static_assert ties the texts to the enum's order, so adding a value without a text fails
  // to compile.
  static_assert(std::size(kTexts) == ClrInfo::kComplete + 1);
  return EnumText(end, kTexts);
}

const char* ClrMetadataEndText(ClrMetadata::End end) {
  static constexpr const char* kTexts[] = {"none", "bad signature", "complete", "past metadata"};
  static_assert(std::size(kTexts) == ClrMetadata::kPastMetadata + 1);
  return EnumText(end, kTexts);
}
