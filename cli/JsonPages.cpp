#include "JsonPages.h"

#include <future>
#include <vector>

#include "text/ExportDirectoryFields.h"
#include "text/HeaderFields.h"
#include "walk/ImportWalk.h"
#include "JsonText.h"
#include "format/PeFile.h"
#include "format/PeParser.h"
#include "walk/RelocWalk.h"
#include "text/ResourceText.h"
#include "walk/ResourceWalk.h"
#include "text/TableText.h"

namespace {

// One row text as a JSON array of its cells, unescaped as the list reads them.
void AppendRow(std::string& j, std::string_view row) {
  j.push_back('[');
  bool first = true;
  for (const std::string& cell : SplitCells(row)) {
    if (!first) j.push_back(',');
    first = false;
    AppendJsonString(j, cell);
  }
  j.push_back(']');
}

void AppendRows(std::string& j, const std::string& table) {
  j.push_back('[');
  bool first = true;
  ForEachRow(table, [&](std::string_view row) {
    if (!first) j.push_back(',');
    first = false;
    AppendRow(j, row);
  });
  j.push_back(']');
}

void AppendPair(std::string& j, std::string_view label, std::string_view value) {
  j.push_back('[');
  AppendJsonString(j, label);
  j.push_back(',');
  AppendJsonString(j, value);
  j.push_back(']');
}

}  // namespace

void PrintJsonPages(Out& out, CPeFile& file, CPeParser& parser, const std::function<std::string()>& md5) {
  auto digest = std::async(std::launch::async, md5);
  std::string& j = out.buf();
  const bool pe = parser.HoldsPeImage();
  j += "{\"path\":";
  AppendJsonString(j, file.Path());
  j += ",\"kind\":" + std::to_string(file.Kind());
  j += ",\"summary\":";
  AppendJsonString(j, file.LoadSummary());

  j += ",\"headers\":[";
  bool first = true;
  for (const HeaderField& f : HeaderFieldsOf(parser)) {
    if (!first) j.push_back(',');
    first = false;
    AppendPair(j, f.label, f.value);
  }
  j += "],\"sections\":";
  AppendRows(j, pe ? parser.SectionTableText() : std::string());
  j += ",\"directories\":";
  AppendRows(j, pe ? parser.DataDirectoryText() : std::string());

  j += ",\"imports\":[";
  if (pe) {
    const std::vector<ImportDescriptor> descriptors = ImportDescriptors(parser);
    const std::vector<std::string> thunks = parser.ThunkTexts(descriptors);
    size_t index = 0;
    ForEachRow(CPeParser::ImportDescriptorText(descriptors), [&](std::string_view row) {
      if (index > 0) j.push_back(',');
      j += "{\"descriptor\":";
      AppendRow(j, row);
      j += ",\"thunks\":";
      AppendRows(j, index < thunks.size() ? thunks[index] : std::string());
      ++index;
      j.push_back('}');
      if (j.size() > (1u << 20)) out.Flush();
    });
  }
  j += "],\"exportDirectory\":[";
  first = true;
  for (const ExportDirectoryField& f : ExportDirectoryFieldsOf(parser)) {
    if (!first) j.push_back(',');
    first = false;
    AppendPair(j, f.label, f.value);
  }
  j += "],\"exports\":";
  AppendRows(j, pe ? parser.ExportText() : std::string());
  j += ",\"resources\":[";
  if (pe) {
    const ResourceTree tree = WalkResources(parser);
    first = true;
    for (size_t i = 0; i < tree.typeCount; ++i)
      ForEachRow(ResourceDataText(tree, i), [&](std::string_view row) {
        if (!first) j.push_back(',');
        first = false;
        AppendRow(j, row);
      });
  }
  j += "],\"relocations\":[";
  if (pe) {
    const RelocTable table = WalkRelocations(parser);
    bool firstBlock = true;
    for (const RelocBlock& block : table.blocks) {
      if (!firstBlock) j.push_back(',');
      firstBlock = false;
      j += "{\"block\":";
      AppendRow(j, RelocBlockRow(block));
      j += ",\"entries\":";
      AppendRows(j, RelocEntryText(parser, block));
      j.push_back('}');
      if (j.size() > (1u << 20)) out.Flush();
    }
  }
  j += "],\"md5\":";
  AppendJsonString(j, digest.get());
  j += "}\n";
}
