/*
 * Builds table text for the leaves of the resource tree, plus hex dumps of their data.
 * ResourceLeaves collects the non-directory nodes under an index, AppendLeafRow formats each one
 * as a row, and ResourceDataText joins those rows with '|'. ResourceLeafRow gives a single row for
 * outputs that write one row at a time. The dump functions look up a data entry's bytes and pass
 * them, at their file offsets, to HexDumpRows or HexDumpText.
 */
#include "text/ResourceText.h"

#include "format/PeParser.h"
#include "walk/ResourceWalk.h"
#include "text/TableText.h"

namespace {

void AppendLeafRow(std::string& text, const ResourceTree& tree, size_t index) {
  const ResourceNode& n = tree.nodes[index];
  text += EscapeCell(ResourcePath(tree, index));
  if (n.kind == ResourceNode::kData) {
    for (uint32_t v : {n.data.rva, n.data.size, n.data.codePage}) {
      text += ',';
      text += CPeParser::Hex32(v);
    }
    text += ',';
    if (n.data.fileOffset) text += CPeParser::Hex64(*n.data.fileOffset);
  } else {
    // A non-data leaf keeps its path and gets four empty cells, so every row has five cells.
    text += ",,,,";
  }
}

}  // namespace

std::string ResourceLeafRow(const ResourceTree& tree, size_t index) {
  std::string text;
  AppendLeafRow(text, tree, index);
  return text;
}

std::vector<size_t> ResourceLeaves(const ResourceTree& tree, size_t index) {
  std::vector<size_t> leaves;
  if (index >= tree.nodes.size()) return leaves;
  // Depth first without recursion; the children of a node always come after
  // it, so the walk ends.
  std::vector<size_t> stack{index};
  while (!stack.empty()) {
    const size_t i = stack.back();
    stack.pop_back();
    const ResourceNode& n = tree.nodes[i];
    if (n.kind != ResourceNode::kDirectory) {
      leaves.push_back(i);
      continue;
    }
    // Children sit together from firstChild on and are pushed last to first, so the first child is
    // popped first and tree order holds. Example: firstChild 5 and childCount 3 push 7, 6, 5.
    for (uint32_t k = n.childCount; k > 0; --k) stack.push_back(n.firstChild + k - 1);
  }
  return leaves;
}

std::string ResourceDataText(const ResourceTree& tree, const std::vector<size_t>& leaves) {
  std::string text;
  for (size_t i : leaves) {
    AppendLeafRow(text, tree, i);
    text += '|';
  }
  return text;
}

std::string ResourceDataText(const ResourceTree& tree, size_t index) {
  return ResourceDataText(tree, ResourceLeaves(tree, index));
}

HexDumpRows ResourceDumpRows(const CPeParser& parser, const ResourceDataEntry& data) {
  const std::span<const uint8_t> bytes = ResourceBytes(parser, data);
  const auto start = parser.Bytes().OffsetOf(bytes.data());
  // Empty bytes, or bytes whose file offset cannot be found, give a default HexDumpRows that holds
  // no bytes.
  if (bytes.empty() || !start) return {};
  return HexDumpRows(bytes, *start);
}

std::string ResourceDumpText(const CPeParser& parser, const ResourceDataEntry& data) {
  const std::span<const uint8_t> bytes = ResourceBytes(parser, data);
  return bytes.empty() ? std::string() : parser.HexDumpText(bytes.data(), bytes.size());
}
