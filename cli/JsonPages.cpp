/*
 * Writes every page of one file as a single JSON object straight into the output buffer: header
 * fields as label/value pairs and each table as rows of cells, split from the same row texts the
 * pages show. All tables share one output bound; once the writer's Row() refuses, a table takes no
 * more rows, and EndTable is told when the walk itself was cut. The MD5 runs on its own thread
 * meanwhile and is written last.
 */
#include "JsonPages.h"

#include <future>
#include <vector>

#include "text/ExportDirectoryFields.h"
#include "text/ExportFunctionsText.h"
#include "text/ImportText.h"
#include "walk/ExportWalk.h"
#include "text/HeaderFields.h"
#include "walk/ImportWalk.h"
#include "JsonWriter.h"
#include "format/PeFile.h"
#include "format/PeParser.h"
#include "walk/OutputBound.h"
#include "walk/RelocWalk.h"
#include "text/ResourceText.h"
#include "walk/ResourceWalk.h"
#include "text/TableText.h"

namespace {

// One row text as a JSON array of its cells, unescaped as the list reads them.
void WriteRow(JsonWriter& w, std::string_view row) {
  w.BeginArray();
  for (const std::string& cell : SplitCells(row)) w.String(cell);
  w.EndArray();
}

// A table text as the table `key` of rows (rows stop at the output bound).
void WriteRows(JsonWriter& w, std::string_view key, const std::string& table, bool walkCut = false) {
  w.BeginTable(key);
  bool room = true;
  ForEachRow(table, [&](std::string_view row) {
    // ForEachRow cannot be stopped, so room latches false at the first refused row and every later
    // row is skipped.
    if (room && (room = w.Row())) WriteRow(w, row);
  });
  w.EndTable(walkCut);
}

template <class Field>
void WritePairs(JsonWriter& w, const std::vector<Field>& fields) {
  w.BeginArray();
  for (const Field& f : fields) w.BeginArray().String(f.label).String(f.value).EndArray();
  w.EndArray();
}

// The member "imports": each descriptor's row with its entries' rows, as
// the table is walked.
void WriteImports(JsonWriter& w, const CPeParser& parser) {
  class Writer : public ImportVisitor {
   public:
    Writer(JsonWriter& w, uint64_t ordinalMask) : m_w(w), m_mask(ordinalMask) {}
    bool Descriptor(const ImportDescriptor& d) override {
      // When the bound refuses, nothing is opened and m_open stays false, so EndDescriptor closes
      // only an object and table that Descriptor began.
      if (!m_w.Row()) return false;
      WriteRow(m_w.BeginObject().Key("descriptor"), ImportDescriptorRow(d));
      m_w.BeginTable("thunks");
      m_open = true;
      return true;
    }
    bool Thunk(const ImportThunk& t) override {
      if (!m_w.Row()) return false;
      WriteRow(m_w, ThunkRow(t, m_mask));
      return true;
    }
    void EndDescriptor() override {
      if (m_open) m_w.EndTable().EndObject();
      m_open = false;
    }

   private:
    JsonWriter& m_w;
    uint64_t m_mask;
    bool m_open = false;
  } writer(w, parser.OrdinalMask());
  w.BeginTable("imports");
  if (parser.HoldsPeImage()) WalkImports(parser, writer);
  w.EndTable();
}

}  // namespace

void PrintJsonPages(Out& out, CPeFile& file, const CPeParser& parser, const std::function<std::string()>& md5) {
  // Started before rendering so that hashing overlaps it; digest.get() at the end waits for the
  // result.
  auto digest = std::async(std::launch::async, md5);
  JsonWriter w(out.buf());
  w.SetSettle([&out] { out.Settle(); });
  // Every table of the object shares the bound of the file.
  w.SetBound(OutputBound(parser.Bytes().size()));
  const bool pe = parser.HoldsPeImage();
  w.BeginObject().Field("path", file.Path());
  w.Key("kind").Signed(file.Kind()).Field("summary", file.LoadSummary());
  WritePairs(w.Key("headers"), HeaderFieldsOf(parser));
  // A file that is not PE still gets every key, with empty tables.
  WriteRows(w, "sections", pe ? parser.SectionTableText() : std::string());
  WriteRows(w, "directories", pe ? parser.DataDirectoryText() : std::string());
  WriteImports(w, parser);
  WritePairs(w.Key("exportDirectory"), ExportDirectoryFieldsOf(parser));
  const std::optional<ExportTable> exports = pe ? Exports(parser) : std::nullopt;
  w.BeginTable("exports");
  if (exports)
    for (const ExportName& e : exports->names) {
      if (!w.Row()) break;
      WriteRow(w, ExportNameRow(e));
    }
  // The table is marked cut when the export walk itself stopped early, not only when the bound
  // refused a row.
  w.EndTable(exports && exports->cut);
  w.BeginTable("resources");
  if (pe) {
    const ResourceTree tree = WalkResources(parser);
    bool room = true;
    // room also ends the outer loop, since the break leaves only the leaves of one type.
    for (size_t i = 0; i < tree.typeCount && room; ++i)
      for (const size_t leaf : ResourceLeaves(tree, i)) {
        if (!(room = w.Row())) break;
        WriteRow(w, ResourceLeafRow(tree, leaf));
      }
    w.EndTable(tree.bound);
  } else {
    w.EndTable();
  }
  w.BeginTable("relocations");
  if (pe) {
    const RelocTable table = WalkRelocations(parser);
    // The machine is read once and passed to every entry row.
    const uint16_t machine = reloc_detail::Machine(parser);
    for (const RelocBlock& block : table.blocks) {
      if (!w.Row()) break;
      WriteRow(w.BeginObject().Key("block"), RelocBlockRow(block));
      w.BeginTable("entries");
      // A refused entry returns false, which ends this block's entries; the block's object and
      // table are still closed after it.
      ForEachRelocEntry(parser, block, [&](const RelocEntry& e) {
        if (!w.Row()) return false;
        WriteRow(w, RelocEntryRow(e, machine));
        return true;
      });
      w.EndTable().EndObject();
    }
  }
  w.EndTable();
  w.Field("md5", digest.get()).EndObject();
  // One object per line: the line feed follows the closing brace.
  out.buf() += '\n';
}
