// Finding the overlay and what it is.
#include "walk/Overlay.h"

#include <algorithm>
#include <cstring>

#include "walk/Entropy.h"

namespace {

constexpr uint64_t kSymbolSize = 18;

// Whether the bytes at `at` begin with the `n` bytes of `magic`.
bool StartsWith(const ImageBytes& bytes, uint64_t at, const char* magic, size_t n) {
  const std::span<const uint8_t> got = bytes.Clip(at, n);
  return got.size() == n && std::memcmp(got.data(), magic, n) == 0;
}

}  // namespace

uint64_t PlacedEnd(const CPeParser& parser, bool* afterSymbolTable) {
  if (afterSymbolTable) *afterSymbolTable = false;
  if (!parser.HoldsPeImage()) return 0;
  const ImageBytes& bytes = parser.Bytes();
  const uint64_t fileSize = bytes.size();

  // The end of the headers: the section table's end, or SizeOfHeaders when
  // it is further (and in the file).
  uint64_t end = 0;
  const std::optional<uint64_t> table = parser.SectionTableOffset();
  if (table) end = *table + uint64_t{40} * static_cast<uint64_t>(parser.GetSectionCount());
  if (const void* opt = parser.GetOptionalHeader()) {
    uint32_t sizeOfHeaders = 0;
    std::memcpy(&sizeOfHeaders, static_cast<const uint8_t*>(opt) + 60, sizeof sizeOfHeaders);
    end = std::max<uint64_t>(end, sizeOfHeaders);
  }
  for (int i = 0; i < parser.GetSectionCount(); ++i) {
    const IMAGE_SECTION_HEADER* s = parser.GetSectionHeader(i);
    if (s->SizeOfRawData != 0) end = std::max<uint64_t>(end, uint64_t{s->PointerToRawData} + s->SizeOfRawData);
  }
  // A COFF symbol table right after: its symbols and its string table (whose
  // first word is its own size, that word included).
  if (const IMAGE_FILE_HEADER* file = parser.GetFileHeader(); file && file->PointerToSymbolTable != 0) {
    const uint64_t symbols = file->PointerToSymbolTable;
    const uint64_t strings = symbols + kSymbolSize * file->NumberOfSymbols;
    if (symbols >= std::min(end, fileSize) && strings <= fileSize) {
      uint64_t tableEnd = strings;
      const std::optional<uint32_t> stringSize = bytes.Value<uint32_t>(strings);
      if (stringSize && *stringSize >= 4 && *stringSize <= fileSize - strings) tableEnd = strings + *stringSize;
      if (tableEnd > end) {
        end = tableEnd;
        if (afterSymbolTable) *afterSymbolTable = true;
      }
    }
  }
  return end;
}

Overlay FindOverlay(const CPeParser& parser, std::optional<double> measuredEntropy) {
  Overlay overlay;
  if (!parser.HoldsPeImage()) return overlay;
  const ImageBytes& bytes = parser.Bytes();
  const uint64_t fileSize = bytes.size();
  const uint64_t end = PlacedEnd(parser, &overlay.afterSymbolTable);
  if (end >= fileSize) return overlay;
  overlay.present = true;
  overlay.offset = end;
  overlay.size = fileSize - end;
  overlay.entropy = measuredEntropy ? *measuredEntropy : ShannonEntropy(bytes.Clip(end, overlay.size));

  // The certificate table's VirtualAddress is a file offset.
  const std::optional<IMAGE_DATA_DIRECTORY> cert = parser.DirectoryEntry(DirectoryIndex::kCertificate);
  if (cert && cert->VirtualAddress != 0 && cert->Size != 0) {
    const uint64_t at = cert->VirtualAddress;
    overlay.holdsCertificateTable = at >= end && cert->Size <= fileSize - std::min(at, fileSize) && at < fileSize;
    // The table begins on an 8-byte boundary: up to 7 bytes of padding before it.
    if (at - end < 8 && overlay.holdsCertificateTable) overlay.kind = Overlay::kCertificateTable;
  }
  if (overlay.kind == Overlay::kUnknown) {
    if (StartsWith(bytes, end + 4, "\xEF\xBE\xAD\xDENullsoftInst", 16)) overlay.kind = Overlay::kNsis;
    else if (StartsWith(bytes, end, "PK\x03\x04", 4)) overlay.kind = Overlay::kZip;
    else if (StartsWith(bytes, end, "7z\xBC\xAF\x27\x1C", 6)) overlay.kind = Overlay::kSevenZip;
    else if (StartsWith(bytes, end, "MSCF\0\0\0\0", 8)) overlay.kind = Overlay::kCab;
  }
  return overlay;
}

const char* OverlayKindName(Overlay::Kind kind) {
  switch (kind) {
    case Overlay::kCertificateTable: return "certificate table";
    case Overlay::kNsis: return "NSIS installer";
    case Overlay::kZip: return "ZIP";
    case Overlay::kSevenZip: return "7z";
    case Overlay::kCab: return "CAB";
    case Overlay::kUnknown: break;
  }
  return "";
}
