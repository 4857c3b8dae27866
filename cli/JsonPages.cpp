#include "JsonPages.h"

#include <future>
#include <vector>

#include "text/ExportDirectoryFields.h"
#include "text/HeaderFields.h"
#include "walk/ImportWalk.h"
#include "JsonWriter.h"
#include "format/PeFile.h"
#include "format/PeParser.h"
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

void WriteRows(JsonWriter& w, const std::string& table) {
  w.BeginArray();
  ForEachRow(table, [&](std::string_view row) { WriteRow(w, row); });
  w.EndArray();
}

template <class Field>
void WritePairs(JsonWriter& w, const std::vector<Field>& fields) {
  w.BeginArray();
  for (const Field& f : fields) w.BeginArray().String(f.label).String(f.value).EndArray();
  w.EndArray();
}

}  // namespace

void PrintJsonPages(Out& out, CPeFile& file, const CPeParser& parser, const std::function<std::string()>& md5) {
  auto digest = std::async(std::launch::async, md5);
  JsonWriter w(out.buf());
  w.SetSettle([&out] { out.Settle(); });
  const bool pe = parser.HoldsPeImage();
  w.BeginObject().Field("path", file.Path());
  w.Key("kind").Signed(file.Kind()).Field("summary", file.LoadSummary());
  WritePairs(w.Key("headers"), HeaderFieldsOf(parser));
  WriteRows(w.Key("sections"), pe ? parser.SectionTableText() : std::string());
  WriteRows(w.Key("directories"), pe ? parser.DataDirectoryText() : std::string());

  w.Key("imports").BeginArray();
  if (pe) {
    const std::vector<ImportDescriptor> descriptors = ImportDescriptors(parser);
    const std::vector<std::string> thunks = parser.ThunkTexts(descriptors);
    size_t index = 0;
    ForEachRow(CPeParser::ImportDescriptorText(descriptors), [&](std::string_view row) {
      WriteRow(w.BeginObject().Key("descriptor"), row);
      WriteRows(w.Key("thunks"), index < thunks.size() ? thunks[index] : std::string());
      ++index;
      w.EndObject();
      if (out.buf().size() > (1u << 20)) out.Flush();
    });
  }
  w.EndArray();
  WritePairs(w.Key("exportDirectory"), ExportDirectoryFieldsOf(parser));
  WriteRows(w.Key("exports"), pe ? parser.ExportText() : std::string());
  w.Key("resources").BeginArray();
  if (pe) {
    const ResourceTree tree = WalkResources(parser);
    for (size_t i = 0; i < tree.typeCount; ++i)
      ForEachRow(ResourceDataText(tree, i), [&](std::string_view row) { WriteRow(w, row); });
  }
  w.EndArray();
  w.Key("relocations").BeginArray();
  if (pe) {
    const RelocTable table = WalkRelocations(parser);
    for (const RelocBlock& block : table.blocks) {
      WriteRow(w.BeginObject().Key("block"), RelocBlockRow(block));
      WriteRows(w.Key("entries"), RelocEntryText(parser, block));
      w.EndObject();
      if (out.buf().size() > (1u << 20)) out.Flush();
    }
  }
  w.EndArray();
  w.Field("md5", digest.get()).EndObject();
  out.buf() += '\n';
}
