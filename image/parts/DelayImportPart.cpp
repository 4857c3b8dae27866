// The delay import descriptors, and each DLL's functions below them.
#include "parts/DirectoryParts.h"
#include "parts/PartCells.h"

namespace {

using namespace partcell;

// The part's arg is the descriptor index that List stored. An index past the descriptors gives
// nullptr, so DllRows and DllBytes return empty and DllSummary adds nothing.
const DelayImportDescriptor* DescriptorOf(const PartQuery& q) {
  const std::vector<DelayImportDescriptor>& all = q.parts.delayImports.descriptors;
  return q.part.arg < all.size() ? &all[static_cast<size_t>(q.part.arg)] : nullptr;
}

PartFields Summary(const PartQuery& q) {
  const DelayImportTable& t = q.parts.delayImports;
  PartFields f = DirectoryPlace(t.directoryRva, t.directorySize, t.fileOffset);
  f.push_back({"Descriptors", Dec(t.descriptors.size()) + ", " + DelayImportEndText(t.end)});
  return f;
}

// Gives one row per function of the selected descriptor. The thunk value shows 16 digits for a
// PE64 image and 8 otherwise. The hint is blank when absent, and an import by ordinal shows
// "Ordinal n" in place of a name.
PartRows DllRows(const PartQuery& q) {
  PartRows rows;
  const DelayImportDescriptor* x = DescriptorOf(q);
  if (x == nullptr) return rows;
  const bool pe64 = q.parser.GetKind() == PE_64;
  for (const DelayImportFunction& fn : x->functions)
    rows.push_back({H32(fn.rva), pe64 ? H64(fn.value) : H32(fn.value), fn.hint ? H16(*fn.hint) : "",
                    fn.ordinal ? "Ordinal " + Dec(*fn.ordinal) : Name(fn.name)});
  return rows;
}

PartFields DllSummary(const PartQuery& q) {
  // Starts from the whole table's summary, so a DLL part also shows where the directory sits.
  PartFields f = Summary(q);
  if (const DelayImportDescriptor* x = DescriptorOf(q)) {
    // Attributes bit 0 decides whether the descriptor's addresses are read as RVAs or as VAs.
    f.push_back({"Form", x->rvaBased ? "RVA (Attributes bit 0 set)" : "VA (Attributes bit 0 clear)"});
    f.push_back({"Functions", Dec(x->functions.size())});
  }
  return f;
}

PartBytes DllBytes(const PartQuery& q) {
  const DelayImportDescriptor* x = DescriptorOf(q);
  if (x == nullptr) return {};
  // Only the descriptor structure itself, not its thunks or name tables.
  return {x->fileOffset, sizeof(IMAGE_DELAYLOAD_DESCRIPTOR)};
}

// kDll has no directory set, so it is reached only through the children that List adds, each with
// its own arg.
const PartKind kDll{
    .columns = {"ThunkRVA|ThunkValue|Hint|API名称", HexColumns({0, 1, 2})},
    .rows = DllRows,
    .summary = DllSummary,
    .bytes = DllBytes,
};

void List(const PartKind& self, const DirectoryParts& d, PartList& out) {
  if (d.delayImports.end == DelayImportTable::kNone) return;
  // The index returned for the Delay Import part becomes the parent of every DLL child. Each
  // child's arg is its position i in descriptors, which DescriptorOf reads back.
  const int delay = out.Add(self, "Delay Import");
  for (size_t i = 0; i < d.delayImports.descriptors.size(); ++i)
    out.Add(kDll, Name(d.delayImports.descriptors[i].dllName), delay, i);
}

PartRows Rows(const PartQuery& q) {
  PartRows rows;
  for (const DelayImportDescriptor& x : q.parts.delayImports.descriptors) {
    const IMAGE_DELAYLOAD_DESCRIPTOR& f = x.fields;
    // One row per descriptor, with the DLL name first; columns 1 to 7 are the raw descriptor
    // fields in hex.
    rows.push_back({Name(x.dllName), H32(f.Attributes), H32(f.ModuleHandleRVA), H32(f.ImportAddressTableRVA),
                    H32(f.ImportNameTableRVA), H32(f.BoundImportAddressTableRVA), H32(f.UnloadInformationTableRVA),
                    H32(f.TimeDateStamp)});
  }
  return rows;
}

PartBytes Bytes(const PartQuery& q) { return {q.parts.delayImports.fileOffset, q.parts.delayImports.directorySize}; }

// The descriptors and their functions as a walk hands them over (the tables
// keep none); the tables' walk says how the table ends.
void Dump(const CPeParser& parser, const DirectoryParts& d, const PartLine& line) {
  const DelayImportTable& t = d.delayImports;
  if (t.end == DelayImportTable::kNone) return;
  line({"[Delay Import]"});
  // Descriptor writes the DLL's row and opens an indented table for its functions, and Function
  // writes one row per function. Both hand back Row's result, so a reached output bound becomes
  // false. EndDescriptor closes the inner table only if Descriptor opened it, because a refused
  // descriptor row returns before BeginTable.
  class Printer : public DelayImportVisitor {
   public:
    explicit Printer(const PartLine& out) : m_line(out) {}
    bool Descriptor(const DelayImportDescriptor& x) override {
      const IMAGE_DELAYLOAD_DESCRIPTOR& f = x.fields;
      if (!m_line.Row({Name(x.dllName), H32(f.Attributes), H32(f.ModuleHandleRVA), H32(f.ImportAddressTableRVA),
                       H32(f.ImportNameTableRVA), H32(f.BoundImportAddressTableRVA), H32(f.UnloadInformationTableRVA),
                       H32(f.TimeDateStamp)}))
        return false;
      m_line.BeginTable(1);
      m_open = true;
      return true;
    }
    bool Function(const DelayImportFunction& fn) override {
      // The dump always writes the thunk value as 16 digits whatever the form, and an ordinal as a
      // bare decimal.
      return m_line.Row({"", H32(fn.rva), H64(fn.value), fn.hint ? H16(*fn.hint) : "",
                         fn.ordinal ? Dec(*fn.ordinal) : Name(fn.name)});
    }
    void EndDescriptor() override {
      if (m_open) m_line.EndTable();
      m_open = false;
    }

   private:
    const PartLine& m_line;
    bool m_open = false;
  } printer(line);
  // The outer table wraps the whole walk, so the descriptor rows and the nested function tables
  // share one bound.
  line.BeginTable();
  WalkDelayImports(parser, printer);
  line.EndTable();
  // The end state is printed only when the walk did not end complete.
  if (t.end != DelayImportTable::kComplete) DumpField(line, "End", DelayImportEndText(t.end));
}

}  // namespace

extern const PartKind kDelayImportPart{
    .directory = DirectoryIndex::kDelayImport,
    .columns = {"DllName|Attributes|ModuleHandleRVA|ImportAddressTableRVA|ImportNameTableRVA|"
                "BoundImportAddressTableRVA|UnloadInformationTableRVA|TimeDateStamp",
                HexColumns({1, 2, 3, 4, 5, 6, 7})},
    .list = List,
    .rows = Rows,
    .summary = Summary,
    .bytes = Bytes,
    .dump = Dump,
};
