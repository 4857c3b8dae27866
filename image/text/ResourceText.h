// Table text of the resource tree: the data entries of a leaf, or of every
// leaf below a directory. The tree itself is a structure (ResourceWalk.h).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "text/HexDumpRows.h"

class CPeParser;
struct ResourceDataEntry;
struct ResourceTree;

// One row per node at or below `index` that is not a directory, in tree order
// (depth first): the path (ResourcePath), then Hex32 of the data entry's RVA,
// size and code page, then the file offset of the data (Hex64). A node whose
// data entry is not in the file (a loop, a level too deep, an entry outside
// the file) keeps its path and shows empty cells; data that is not placed
// shows an empty offset.
std::string ResourceDataText(const ResourceTree& tree, size_t index);
// One of those rows (without its final '|').
std::string ResourceLeafRow(const ResourceTree& tree, size_t index);
// The same rows for nodes that ResourceLeaves gave.
std::string ResourceDataText(const ResourceTree& tree, const std::vector<size_t>& leaves);
// The nodes at or below `index` that are not directories, in tree order
// (depth first); none for an index outside the tree.
std::vector<size_t> ResourceLeaves(const ResourceTree& tree, size_t index);

// The rows of the hex dump of the bytes of a data entry, at their file
// offsets; none when they are not in the file.
HexDumpRows ResourceDumpRows(const CPeParser& parser, const ResourceDataEntry& data);
// The hex dump of the bytes of a data entry (HexDumpText's table text);
// empty when they are not in the file.
std::string ResourceDumpText(const CPeParser& parser, const ResourceDataEntry& data);
