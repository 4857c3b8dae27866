// The certificate table (data directory entry 4): WIN_CERTIFICATE records one
// after another, each a length (itself included), a revision, a type and the
// certificate's bytes, the next on an 8-byte boundary. Its VirtualAddress is
// a file offset; the loader does not map it. The walk is bounded by the
// table's size, the file and a count.
#pragma once

#include <cstdint>
#include <vector>

#include "format/PeParser.h"

struct WinCertificate {
  uint64_t offset = 0;  // file offset of the record
  uint32_t length = 0;  // dwLength as stored
  uint16_t revision = 0;
  uint16_t type = 0;  // 1 X.509, 2 PKCS#7 SignedData, 3 reserved, 4 TS stack signed
  uint64_t dataOffset = 0;  // bCertificate
  uint64_t dataSize = 0;    // the bytes of bCertificate in the table and the file
  bool cut = false;         // dwLength runs past the table or the file
};

struct CertificateTable {
  enum End : uint8_t {
    kNone,         // no entry, a zero address or size
    kComplete,     // the records fill the table
    kBadLength,    // a dwLength below 8 ended the walk
    kPastTable,    // the last record runs past the table's size (kept, cut)
    kPastFile,     // the table runs past the end of the file (cut there)
    kTooMany,      // the walk stopped after kMaxCertificates records
  };
  static constexpr size_t kMaxCertificates = 4096;
  End end = kNone;
  uint64_t offset = 0;  // the entry's VirtualAddress: a file offset
  uint32_t size = 0;
  std::vector<WinCertificate> certificates;
};

CertificateTable WalkCertificateTable(const CPeParser& parser);
// Why the walk ended: "complete", "bad length", "past table", "past file", "too many".
const char* CertificateTableEndText(CertificateTable::End end);

// "1.0" / "2.0" for the known revisions (0x0100, 0x0200), and the type's name
// ("X.509", "PKCS#7 SignedData", "reserved", "TS stack signed"); "" else.
const char* CertificateRevisionName(uint16_t revision);
const char* CertificateTypeName(uint16_t type);
