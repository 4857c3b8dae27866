// The parts of the directories view as data: the directories an image has
// beyond imports, exports, resources and relocations (TLS, debug, load
// configuration, delay and bound imports, exceptions, CLR, COFF symbols), its
// signatures, Rich header, checksum and overlay, and the findings about it.
// The walks run once; a part's rows are made when they are asked for, and
// large tables (exceptions, COFF symbols) come in blocks of kBlockRows rows,
// so nothing grows with the table until it is looked at. Each part's kind is
// an entry of the table of part kinds (Part.h, PartKinds.cpp).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "check/Findings.h"
#include "parts/Part.h"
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

// One part of the image: a node of the view's tree.
struct DirectoryPart {
  const PartKind* kind = nullptr;
  uint64_t arg = 0;  // the guard table, the delay descriptor, the first row of a block
  int parent = -1;   // index of the part above it
  std::string label;
  // The columns its table shows: its kind's, or kFieldColumns for a part
  // that shows its summary as rows (a table split into blocks below it).
  const PartColumns* columns = nullptr;
};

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

  // Parents before their children, in the order of the table of part kinds.
  std::vector<DirectoryPart> parts;

  // The part a data directory entry leads to, or -1.
  int PartOfDirectory(DirectoryIndex directory) const;
  // The findings by severity, for the view's line.
  std::string FindingsLine() const;
};

// Adds parts to a list, for the kinds' list functions.
class PartList {
 public:
  explicit PartList(std::vector<DirectoryPart>& parts) : m_parts(parts) {}

  // Adds a part; its index, the parent of the parts below it. `columns`:
  // the kind's when null.
  int Add(const PartKind& kind, std::string label, int parent = -1, uint64_t arg = 0,
          const PartColumns* columns = nullptr);
  // A table of `count` rows longer than kBlockRows: one part of `kind` below
  // `parent` per block (its first row as arg); none for a shorter table.
  void AddBlocks(const PartKind& kind, int parent, uint64_t count);

 private:
  std::vector<DirectoryPart>& m_parts;
};

// The table of part kinds, in the order of the view's tree and of the dump.
std::span<const PartKind* const> PartKinds();
// Whether a part kind is reached from a data directory entry (the data
// directory page leads there).
bool HasPartKind(DirectoryIndex directory);

// Every walk, and the parts the image has. `now` is the time the findings
// read a timestamp against.
// The facts that read the whole file come from `measured` (a pass over the
// file) when given, else from the bytes in memory.
DirectoryParts ReadDirectoryParts(const CPeParser& parser, int64_t now, const FileMeasures* measured = nullptr);
// The directory tables alone (TLS to COFF symbols), without facts, findings
// or parts: what the text dump's sections print (which walk the TLS
// callbacks and the delay imports again as they print them: these tables
// keep none of them).
DirectoryParts ReadDirectoryTables(const CPeParser& parser);

// A part's kind, asked through the table.
PartRows RowsOf(const CPeParser& parser, const DirectoryParts& d, const DirectoryPart& part);
PartFields SummaryOf(const CPeParser& parser, const DirectoryParts& d, const DirectoryPart& part);
PartFields DetailsOf(const CPeParser& parser, const DirectoryParts& d, const DirectoryPart& part, size_t row);
PartBytes BytesOf(const CPeParser& parser, const DirectoryParts& d, const DirectoryPart& part);
std::optional<uint32_t> CodeOf(const CPeParser& parser, const DirectoryParts& d, const DirectoryPart& part, size_t row);
// The text dump's sections of every kind that has one, in table order.
void DumpDirectoryTables(const CPeParser& parser, const DirectoryParts& tables, const PartLine& line);
