// The TLS directory, and its callbacks below it.
#include "parts/DirectoryParts.h"
#include "parts/PartCells.h"

namespace {

using namespace partcell;

// Both the TLS entry and its Callbacks entry use this summary: where the directory lies, plus the
// callback count and how the callback walk ended.
PartFields Summary(const PartQuery& q) {
  const TlsDirectory& t = q.parts.tls;
  PartFields f = DirectoryPlace(t.directoryRva, t.directorySize, t.fileOffset);
  f.push_back({"Callbacks", Dec(t.count) + ", " + TlsEndText(t.end)});
  return f;
}

// The bytes are the directory itself, not the callback array it points to.
PartBytes Bytes(const PartQuery& q) { return {q.parts.tls.fileOffset, q.parts.tls.directorySize}; }

PartRows CallbackRows(const PartQuery& q) {
  const TlsDirectory& t = q.parts.tls;
  PartRows rows;
  rows.reserve(t.callbacks.size());
  for (size_t i = 0; i < t.callbacks.size(); ++i) {
    const TlsCallback& c = t.callbacks[i];
    // Index is decimal. The RVA cell is empty when the callback has no RVA. The section name is
    // decoded from CP936.
    rows.push_back({Dec(i), H64(c.va), c.rva ? H32(*c.rva) : "", DecodeCp936(c.section)});
  }
  return rows;
}

// This kind has no list function of its own: List adds it under the TLS entry.
const PartKind kCallbacks{
    .columns = {"Index|VA|RVA|Section", HexColumns({0, 1, 2})},
    .rows = CallbackRows,
    .summary = Summary,
    .bytes = Bytes,
    .code = [](const PartQuery& q, size_t row) -> std::optional<uint32_t> {
      const auto& callbacks = q.parts.tls.callbacks;
      // Returns the selected callback's RVA as the code to jump to. A row past the end, or a
      // callback without an RVA, gives none.
      return row < callbacks.size() ? callbacks[row].rva : std::nullopt;
    },
};

void List(const PartKind& self, const DirectoryParts& d, PartList& out) {
  // kNone means there is no TLS directory. Otherwise TLS is listed, and the index Add returns
  // makes it the parent of the Callbacks entry.
  if (d.tls.end == TlsDirectory::kNone) return;
  const int tls = out.Add(self, "TLS");
  out.Add(kCallbacks, "Callbacks (" + Dec(d.tls.count) + ")", tls);
}

PartRows Rows(const PartQuery& q) {
  const TlsDirectory& t = q.parts.tls;
  return {{"StartAddressOfRawData", H64(t.StartAddressOfRawData)},
          {"EndAddressOfRawData", H64(t.EndAddressOfRawData)},
          {"AddressOfIndex", H64(t.AddressOfIndex)},
          {"AddressOfCallBacks", H64(t.AddressOfCallBacks)},
          {"SizeOfZeroFill", H32(t.SizeOfZeroFill)},
          {"Characteristics", H32(t.Characteristics)},
          {"Callbacks", Dec(t.count) + ", " + TlsEndText(t.end)}};
}

// The callbacks as a walk hands them over (the tables keep none).
void Dump(const CPeParser& parser, const DirectoryParts& d, const PartLine& line) {
  const TlsDirectory& tls = d.tls;
  // Writes no section when there is no TLS directory, matching List.
  if (tls.end == TlsDirectory::kNone) return;
  line({"[TLS]"});
  DumpField(line, "StartAddressOfRawData", H64(tls.StartAddressOfRawData));
  DumpField(line, "EndAddressOfRawData", H64(tls.EndAddressOfRawData));
  DumpField(line, "AddressOfIndex", H64(tls.AddressOfIndex));
  DumpField(line, "AddressOfCallBacks", H64(tls.AddressOfCallBacks));
  DumpField(line, "SizeOfZeroFill", H32(tls.SizeOfZeroFill));
  DumpField(line, "Characteristics", H32(tls.Characteristics));
  DumpField(line, "Callbacks", TlsEndText(tls.end));
  // One empty leading cell sets the callback rows beneath the fields. The same blank also fills
  // the Index column, since the walk gives no count here.
  line.BeginTable(1);
  // The callback passes back Row's answer, which is false once the output bound leaves no room for
  // another row.
  WalkTls(parser, [&line](const TlsCallback& c) {
    return line.Row({"", H64(c.va), c.rva ? H32(*c.rva) : "", DecodeCp936(c.section)});
  });
  line.EndTable();
}

}  // namespace

extern const PartKind kTlsPart{
    .directory = DirectoryIndex::kTls,
    .columns = kFieldColumns,
    .list = List,
    .rows = Rows,
    .summary = Summary,
    .bytes = Bytes,
    .dump = Dump,
};
