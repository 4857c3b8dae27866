// The parts of the "[Directory]" tab as data: the directories an image has
// beyond imports, exports, resources and relocations (TLS, debug, load
// configuration, delay and bound imports, exceptions, CLR, COFF symbols), its
// signatures, Rich header, checksum and overlay, and the findings about it.
// The walks run once, when the page is first shown for a load; a part's rows
// are made when the part is selected, and large tables (exceptions, COFF
// symbols) come in blocks of kBlockRows rows, so nothing grows with the table
// until it is looked at.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "check/Findings.h"
#include "trust/Signatures.h"
#include "walk/BoundImportWalk.h"
#include "walk/ClrWalk.h"
#include "walk/CoffSymbolWalk.h"
#include "walk/DebugWalk.h"
#include "walk/DelayImportWalk.h"
#include "walk/ExceptionWalk.h"
#include "walk/LoadConfigWalk.h"
#include "walk/Overlay.h"
#include "walk/TlsWalk.h"

class CPeParser;

// The tables of the page, one list each: which list shows a part.
enum class PartTable : uint8_t {
  kFields, kTlsCallbacks, kDebug, kGuardTable, kDelayDescriptors, kDelayFunctions, kBoundImports,
  kExceptions, kClrStreams, kClrTables, kCoffSymbols, kCertificates, kRich, kFindings,
};
inline constexpr int kPartTableCount = 14;

struct DirectoryPart {
  enum Kind : uint8_t {
    kTls, kTlsCallbacks, kDebug, kLoadConfig, kGuardTable, kDelayImport, kDelayDll, kBoundImport,
    kException, kExceptionBlock, kClr, kClrStreams, kClrTables, kCoffSymbols, kCoffBlock,
    kCertificates, kAuthenticode, kRich, kChecksum, kOverlay, kFindings,
  };
  Kind kind = kTls;
  uint64_t arg = 0;  // the guard table, the delay descriptor, the first row of a block
  int parent = -1;   // index of the part above it in the tree
  std::string label;
  PartTable table = PartTable::kFields;
};

using PartRows = std::vector<std::vector<std::string>>;
using PartFields = std::vector<std::pair<std::string, std::string>>;

struct DirectoryParts {
  static constexpr uint64_t kBlockRows = 0x10000;

  TlsDirectory tls;
  DebugDirectory debug;
  LoadConfig loadConfig;
  DelayImportTable delayImports;
  BoundImportTable boundImports;
  ExceptionTable exceptions;
  ClrInfo clr;
  CoffSymbolTable coffSymbols;
  ImageFacts facts;
  Overlay overlay;
  std::vector<Finding> findings;
  // The certificates of every signature, nested ones after their parent.
  std::vector<const CertificateFacts*> certificates;

  // Parents before their children.
  std::vector<DirectoryPart> parts;

  // The part a data directory entry (0..15) leads to, or -1.
  int PartOfDirectory(int directory) const;
  // The findings by severity, for the page's line.
  std::string FindingsLine() const;
};

// Every walk, and the parts the image has. `now` is the time the findings
// read a timestamp against.
DirectoryParts ReadDirectoryParts(const CPeParser& parser, int64_t now);

// The column titles (and the hexadecimal columns) of a table.
struct PartColumns {
  const char* titles;  // joined by '|'
  std::vector<int> hex;
};
const PartColumns& ColumnsOf(PartTable table);

// The rows of a part, cell by cell, in its table's columns.
PartRows RowsOf(const CPeParser& parser, const DirectoryParts& d, const DirectoryPart& part);
// What the details list shows for a part when no row is selected: where it
// lies and how its walk ended.
PartFields SummaryOf(const CPeParser& parser, const DirectoryParts& d, const DirectoryPart& part);
// The details of row `row` of a part (decoded on demand); empty when the row
// has none beyond its cells.
PartFields DetailsOf(const CPeParser& parser, const DirectoryParts& d, const DirectoryPart& part, size_t row);
// The file bytes of a part, as offset and size; size 0 when there are none.
std::pair<uint64_t, uint64_t> BytesOf(const CPeParser& parser, const DirectoryParts& d, const DirectoryPart& part);
