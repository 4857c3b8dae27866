// A kind of part of the directories view, one entry of the table of part
// kinds (PartKinds.cpp): the data directory entry that leads to it, the
// columns of its table, and the functions that list the parts of that kind an
// image has and give a part's rows, what it shows with no row selected, the
// details of a row, its bytes in the file and its section of the text dump.
// A new part is one such entry and its functions; the viewer's tab, the text
// dump and the fuzz target take every part from the table.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "format/DirectoryNames.h"
#include "walk/OutputBound.h"

class CPeParser;
class PartList;
struct DirectoryPart;
struct DirectoryParts;

using PartRows = std::vector<std::vector<std::string>>;
using PartFields = std::vector<std::pair<std::string, std::string>>;

// Takes the text dump's lines, cell by cell: fields and headings through (),
// the rows of a table through Row, between BeginTable and EndTable. Once the
// output has no room for another row (its bound, OutputBound), Row refuses
// (false: the table ends there) and the table says so once, where it was cut,
// in a line of its own ("rows not written", "output bound").
class PartLine {
 public:
  using Cells = std::vector<std::string>;
  // `room`: whether the output has room for another row; always when not given.
  template <class Line, class = std::enable_if_t<std::is_invocable_v<Line&, const Cells&>>>
  PartLine(Line line, std::function<bool()> room = {}) : m_line(std::move(line)), m_room(std::move(room)) {}

  void operator()(const Cells& cells) const { m_line(cells); }
  // A table whose rows begin with `indent` empty cells (its cut line too).
  void BeginTable(size_t indent = 0) const;
  bool Row(const Cells& cells) const;
  // A table whose walk could keep no more rows (`walkCut`) says so after its last row.
  void EndTable(bool walkCut = false) const;

 private:
  void SayCut() const;

  std::function<void(const Cells&)> m_line;
  std::function<bool()> m_room;
  mutable TableCuts m_cuts;
  mutable std::vector<size_t> m_indents;
};

// The columns of a part's table: titles joined by '|', and which of them hold
// hexadecimal numbers (sorted by value).
struct PartColumns {
  const char* titles = "";
  uint32_t hex = 0;  // bit i: column i

  bool IsHex(int column) const { return column >= 0 && column < 32 && ((hex >> column) & 1u) != 0; }
  bool operator==(const PartColumns& other) const;
};

constexpr uint32_t HexColumns(std::initializer_list<int> columns) {
  uint32_t bits = 0;
  for (const int c : columns) bits |= 1u << c;
  return bits;
}

// The columns of a list of fields and their values.
inline constexpr PartColumns kFieldColumns{"Field|Value", 0};

// The part asked about, with the image and the walks it was listed from.
struct PartQuery {
  const CPeParser& parser;
  const DirectoryParts& parts;
  const DirectoryPart& part;
};

// Where a part's bytes lie in the file; size 0 when it has none there.
struct PartBytes {
  uint64_t offset = 0;
  uint64_t size = 0;
};

struct PartKind {
  // The data directory entry whose row on the data directory page leads to
  // the first part of this kind; none for parts no entry leads to.
  std::optional<DirectoryIndex> directory = std::nullopt;
  PartColumns columns = {};
  // Adds the parts of this kind (`self`) the image has, each with the parts
  // below it (kinds of their own); null for the kinds that another kind adds.
  void (*list)(const PartKind& self, const DirectoryParts& parts, PartList& out) = nullptr;
  // The rows of the part, cell by cell, in its table's columns.
  PartRows (*rows)(const PartQuery& q) = nullptr;
  // What the details list shows with no row selected: where the part lies
  // and how its walk ended.
  PartFields (*summary)(const PartQuery& q) = nullptr;
  // The details of one row (decoded on demand); null, or empty, when the row
  // has none beyond its cells.
  PartFields (*details)(const PartQuery& q, size_t row) = nullptr;
  // The part's bytes in the file; null when it has none.
  PartBytes (*bytes)(const PartQuery& q) = nullptr;
  // The kind's section of the text dump, from the tables alone
  // (ReadDirectoryTables); null for the kinds the dump prints elsewhere.
  void (*dump)(const CPeParser& parser, const DirectoryParts& tables, const PartLine& line) = nullptr;
  // The RVA of the code a row names (a callback, a function's start, a
  // handler); null for kinds whose rows name none, nothing for a row that
  // names none.
  std::optional<uint32_t> (*code)(const PartQuery& q, size_t row) = nullptr;
};
