// The walk of the certificate table.
#include "trust/CertificateTable.h"

#include <algorithm>
#include <iterator>

#include "format/EnumText.h"

namespace {
constexpr uint64_t kHeaderSize = 8;  // dwLength, wRevision, wCertificateType
}  // namespace

// Walks the records from the entry's offset and keeps going until the table's claimed size is used
// up. It stops early at kMaxCertificates records, at a header that would cross the table or the
// file, at a dwLength below the header size, or at a record running past either end. A record cut
// that way is still kept.
CertificateTable WalkCertificateTable(const CPeParser& parser) {
  CertificateTable table;
  if (!parser.HoldsPeImage()) return table;
  const std::optional<IMAGE_DATA_DIRECTORY> entry = parser.DirectoryEntry(DirectoryIndex::kCertificate);
  if (!entry || entry->VirtualAddress == 0 || entry->Size == 0) return table;
  table.offset = entry->VirtualAddress;
  table.size = entry->Size;
  const ImageBytes& bytes = parser.Bytes();
  // tableEnd is what the entry claims, while end is capped at the bytes held, so every read stays
  // inside the file.
  const uint64_t tableEnd = table.offset + table.size;
  const uint64_t end = std::min<uint64_t>(tableEnd, bytes.size());
  table.end = CertificateTable::kComplete;
  uint64_t at = table.offset;
  while (at < tableEnd) {
    if (table.certificates.size() == CertificateTable::kMaxCertificates) {
      table.end = CertificateTable::kTooMany;
      break;
    }
    if (at + kHeaderSize > end) {
      // When the header crosses both ends, past table is the reason given.
      table.end = at + kHeaderSize > tableEnd ? CertificateTable::kPastTable : CertificateTable::kPastFile;
      break;
    }
    WinCertificate c;
    c.offset = at;
    c.length = *bytes.Value<uint32_t>(at);
    c.revision = *bytes.Value<uint16_t>(at + 4);
    c.type = *bytes.Value<uint16_t>(at + 6);
    if (c.length < kHeaderSize) {
      table.end = CertificateTable::kBadLength;
      break;
    }
    c.dataOffset = at + kHeaderSize;
    const uint64_t recordEnd = at + c.length;
    c.cut = recordEnd > end;
    // Example: a table at 0x1000 of size 0x200 in a 0x1100-byte file has end 0x1100. A record
    // there of length 0x180 ends at 0x1180, so dataSize is 0x1100 - 0x1008 = 0xF8 and cut is true.
    // Since 0x1180 is within tableEnd 0x1200, the walk ends as kPastFile.
    c.dataSize = std::min(recordEnd, end) - c.dataOffset;
    table.certificates.push_back(c);
    if (recordEnd > end) {
      table.end = recordEnd > tableEnd ? CertificateTable::kPastTable : CertificateTable::kPastFile;
      break;
    }
    // Rounds up to a multiple of 8: a record ending at 0x1013 puts the next at 0x1018, and one
    // ending at 0x1018 stays there.
    at = (recordEnd + 7) & ~uint64_t{7};
  }
  // The loop can reach tableEnd by padding alone, with the last record ending inside the file but
  // the table claiming bytes past it. That case is still reported as past the file.
  if (table.end == CertificateTable::kComplete && tableEnd > bytes.size()) table.end = CertificateTable::kPastFile;
  return table;
}

const char* CertificateRevisionName(uint16_t revision) {
  switch (revision) {
    case 0x0100: return "1.0";
    case 0x0200: return "2.0";
    default: return "";
  }
}

const char* CertificateTypeName(uint16_t type) {
  switch (type) {
    case 1: return "X.509";
    case 2: return "PKCS#7 SignedData";
    case 3: return "reserved";
    case 4: return "TS stack signed";
    default: return "";
  }
}

const char* CertificateTableEndText(CertificateTable::End end) {
  static constexpr const char* kTexts[] = {"none", "complete", "bad length", "past table", "past file", "too many"};
  // Ties the text list to the enum's order, so adding an End value without its text fails to
  // compile.
  static_assert(std::size(kTexts) == CertificateTable::kTooMany + 1);
  return EnumText(end, kTexts);
}
