/*
 * Walks the debug directory of a parsed image into a DebugDirectory: each entry's header fields,
 * where its data lies, how much of it is in the file, and a decoded record for CodeView and REPRO
 * entries. WalkDebugDirectory finds the directory through RvaReader and reads entries until the
 * directory's size or the file runs out. It reads each entry's data by file offset, or else by
 * RVA, and one NameBudget caps the data bytes decoded across all entries. DebugTypeName, GuidText
 * and DebugEndText turn the results into text.
 */
#include "walk/DebugWalk.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "format/EnumText.h"
#include "walk/NameReader.h"
#include "walk/RvaReader.h"

namespace {

// Type codes compared with each entry's Type; they are the indices of "CODEVIEW" and "REPRO" in
// DebugTypeName's table.
constexpr uint32_t kCodeView = 2;
constexpr uint32_t kRepro = 16;

// Stops at the first NUL, or takes the whole span when there is none, so a path with no terminator
// still ends at the record's end.
std::string TextUpToNul(std::span<const uint8_t> bytes) {
  const auto* p = reinterpret_cast<const char*>(bytes.data());
  const void* nul = std::memchr(p, 0, bytes.size());
  return std::string(p, nul ? static_cast<size_t>(static_cast<const char*>(nul) - p) : bytes.size());
}

// The first four bytes pick the layout; fewer than four bytes, a record shorter than its struct,
// or any other signature gives nothing. The path starts right after the fixed struct.
std::optional<CodeViewRecord> DecodeCodeView(std::span<const uint8_t> data) {
  if (data.size() < 4) return std::nullopt;
  CodeViewRecord cv;
  std::memcpy(&cv.cvSignature, data.data(), 4);
  if (cv.cvSignature == CV_SIGNATURE_RSDS && data.size() >= sizeof(CV_INFO_PDB70)) {
    CV_INFO_PDB70 r;
    std::memcpy(&r, data.data(), sizeof r);
    std::memcpy(cv.guid.data(), r.Signature, 16);
    cv.age = r.Age;
    cv.pdbPath = TextUpToNul(data.subspan(sizeof r));
    return cv;
  }
  if (cv.cvSignature == CV_SIGNATURE_NB10 && data.size() >= sizeof(CV_INFO_PDB20)) {
    CV_INFO_PDB20 r;
    std::memcpy(&r, data.data(), sizeof r);
    cv.offset = r.Offset;
    cv.signature = r.Signature;
    cv.age = r.Age;
    cv.pdbPath = TextUpToNul(data.subspan(sizeof r));
    return cv;
  }
  return std::nullopt;
}

// REPRO data: a 32-bit length, then that many bytes of hash.
std::optional<std::vector<uint8_t>> DecodeRepro(std::span<const uint8_t> data) {
  if (data.size() < 4) return std::nullopt;
  uint32_t len;
  std::memcpy(&len, data.data(), 4);
  // A stated length past the data is cut to what follows it: a length of 32 with 20 bytes after it
  // gives a 20-byte hash.
  const size_t n = std::min<size_t>(len, data.size() - 4);
  return std::vector<uint8_t>(data.begin() + 4, data.begin() + 4 + static_cast<std::ptrdiff_t>(n));
}

}  // namespace

DebugDirectory WalkDebugDirectory(const CPeParser& parser) {
  DebugDirectory out;
  RvaReader reader(parser);
  const auto dir = reader.DirectoryStart(DirectoryIndex::kDebug, true);
  // No directory leaves end at kNone, the addresses at 0 and no entries.
  if (!dir) return out;
  out.directoryRva = dir->rva;
  out.directorySize = dir->size;
  out.fileOffset = dir->offset;
  // Holds unless an entry falls outside the file below.
  out.end = DebugDirectory::kComplete;
  const ImageBytes& image = parser.Bytes();
  // Entries and decoded bytes are bounded by the file: entries that share
  // their data cannot make the result grow faster than the file.
  const uint64_t count = std::min<uint64_t>(dir->size / sizeof(IMAGE_DEBUG_DIRECTORY), image.size() / sizeof(IMAGE_DEBUG_DIRECTORY));
  // One budget for all entries' decoded data, so entries pointing at the same bytes share it.
  NameBudget dataBudget(image);
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t rva = uint64_t(dir->rva) + i * sizeof(IMAGE_DEBUG_DIRECTORY);
    const auto at = reader.Offset(rva);
    const auto d = reader.Value<IMAGE_DEBUG_DIRECTORY>(rva);
    // The entries kept so far stay; the rest are not read.
    if (!at || !d) {
      out.end = DebugDirectory::kPastFile;
      break;
    }
    DebugEntry& e = out.entries.emplace_back();
    e.fileOffset = *at;
    e.fields = *d;
    // An entry without data keeps no dataOffset and no decoded record.
    if (d->SizeOfData == 0) continue;
    // The most this entry may decode, given what earlier entries took.
    const uint64_t most = dataBudget.Limit();
    std::span<const uint8_t> data;
    RvaReader::Mapped mapped;  // data placed by its RVA, as the loader maps it
    // A nonzero file offset inside the file wins; otherwise the RVA is used, and an entry with
    // neither keeps no data.
    if (d->PointerToRawData != 0 && d->PointerToRawData < image.size()) {
      e.dataOffset = d->PointerToRawData;
      data = image.Clip(*e.dataOffset, d->SizeOfData);
      // Recorded before the budget cut, so it can exceed the bytes decoded.
      e.dataInFile = static_cast<uint32_t>(data.size());
      data = data.first(static_cast<size_t>(std::min<uint64_t>(data.size(), most)));
    } else if (d->AddressOfRawData != 0) {
      // An RVA the reader cannot place leaves the entry with no data.
      e.dataOffset = reader.Offset(d->AddressOfRawData);
      if (!e.dataOffset) continue;
      mapped = reader.Read(d->AddressOfRawData, d->SizeOfData, most);
      e.dataInFile = static_cast<uint32_t>(mapped.inFile);
      data = mapped.bytes;
    } else {
      continue;
    }
    // Only the bytes actually taken are charged.
    dataBudget.Take(data.size());
    if (d->Type == kCodeView) e.codeView = DecodeCodeView(data);
    if (d->Type == kRepro) e.reproHash = DecodeRepro(data);
  }
  return out;
}

const char* DebugTypeName(uint32_t type) {
  static constexpr const char* kNames[] = {
      "UNKNOWN",      "COFF",          "CODEVIEW",  "FPO",   "MISC", "EXCEPTION", "FIXUP",
      "OMAP_TO_SRC",  "OMAP_FROM_SRC", "BORLAND",   "RESERVED10", "CLSID", "VC_FEATURE", "POGO",
      "ILTCG",        "MPX",           "REPRO",     "EMBEDDED_PORTABLE_PDB", "SPGO", "PDBCHECKSUM",
      "EX_DLLCHARACTERISTICS"};
  // Types past the table's end give null.
  return type < std::size(kNames) ? kNames[type] : nullptr;
}

std::string GuidText(const std::array<uint8_t, 16>& g) {
  char buf[40];
  // The first three groups are printed byte-reversed and the last eight bytes in stored order:
  // bytes 00 01 02 03 04 05 06 07 08 09 ... print as {03020100-0504-0706-0809-...}.
  std::snprintf(buf, sizeof buf, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g[3], g[2],
                g[1], g[0], g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
  return buf;
}

const char* DebugEndText(DebugDirectory::End end) {
  static constexpr const char* kTexts[] = {"none", "complete", "past file"};
  // Fails to compile if the enum gains a value the table lacks.
  static_assert(std::size(kTexts) == DebugDirectory::kPastFile + 1);
  return EnumText(end, kTexts);
}
