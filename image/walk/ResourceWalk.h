// The resource directory as a tree: type -> name or id -> language, the
// languages holding data entries. The walk is bounded: every directory is
// walked once (an entry that points to a directory already walked, a loop
// back up the tree among them, is a leaf marked kRepeated), a directory below
// the language level is not walked (kTooDeep), an entry array is cut at the
// end of the file, and the tree holds at most one node per 8 bytes of the
// file (the size of an entry), so a hostile directory cannot make it grow
// faster than the file. What lies outside the file is absent (kOutside, an
// empty name, a file offset of 0), never read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/ResourceStructs.h"

class CPeParser;

// The predefined resource types, RT_CURSOR (1) to RT_MANIFEST (24).
struct ResourceType {
  uint32_t id;
  const char* code;     // the RT_ constant without its prefix: "ICON", "GROUP_ICON", "VERSION", ...
  const char* english;  // "Icon", "Group Icon", "Version", ...
  const char* chinese;  // "图标", "图标组", "版本", ...
};
inline constexpr uint32_t RT_CURSOR = 1, RT_BITMAP = 2, RT_ICON = 3, RT_GROUP_CURSOR = 12, RT_GROUP_ICON = 14,
                          RT_VERSION = 16, RT_MANIFEST = 24;

// The predefined type of that id, or null.
const ResourceType* StandardResourceType(uint32_t id);
// The predefined type named by its code ("VERSION", "RT_VERSION") or its
// English name ("Version", "Group Icon"), in any case; or null.
const ResourceType* StandardResourceTypeNamed(std::string_view name);

// A type, name or language: a number, or a string.
struct ResourceId {
  bool named = false;
  uint32_t id = 0;   // the number; for a named entry the Name field as stored
  std::string name;  // named: the name decoded to UTF-8 (empty when it is not in the file)
};

struct ResourceDataEntry {
  uint32_t rva = 0;  // OffsetToData
  uint32_t size = 0;
  uint32_t codePage = 0;
  uint32_t reserved = 0;
  std::optional<uint64_t> fileOffset;  // of the data (RvaToOffset of rva); nothing when not placed
};

struct ResourceNode {
  enum Kind : uint8_t {
    kDirectory,  // its entries are the children
    kData,       // a data entry
    kRepeated,   // a directory already in the tree (a loop or a shared subtree): not walked again
    kTooDeep,    // a directory below the language level: not walked
    kOutside,    // its directory or data entry is not in the file
  };
  ResourceId id;
  Kind kind = kOutside;
  uint8_t level = 1;   // 1 type, 2 name, 3 language
  int32_t parent = -1;  // index of the parent node, -1 for a type
  uint32_t firstChild = 0;
  uint32_t childCount = 0;
  uint32_t leafCount = 0;  // nodes without children at or below this one
  uint64_t entryOffset = 0;   // file offset of the directory entry that leads here
  uint64_t targetOffset = 0;  // file offset of its directory or data entry, 0 when not placed
  ResourceDataEntry data;     // kData
};

struct ResourceTree {
  bool present = false;  // the image has a resource directory whose root lies in the file
  uint32_t rootRva = 0;
  uint64_t rootOffset = 0;
  IMAGE_RESOURCE_DIRECTORY root{};
  // The types are nodes [0, typeCount); the children of a directory node are
  // nodes [firstChild, firstChild + childCount).
  std::vector<ResourceNode> nodes;
  uint32_t typeCount = 0;
  bool cut = false;  // the node budget ran out: directories after that point show no entries
  // The nodes kept reached the output bound (OutputBound): directories after
  // that point show no entries (`cut` is then set too).
  bool bound = false;

  std::span<const ResourceNode> Types() const { return {nodes.data(), typeCount}; }
  std::span<const ResourceNode> Children(size_t index) const {
    const ResourceNode& n = nodes[index];
    return {nodes.data() + n.firstChild, n.childCount};
  }
  // The type node a node belongs to (its level-1 ancestor, or itself).
  size_t TypeIndexOf(size_t index) const;
  // The predefined type id of a node's branch; 0 for a named type.
  uint32_t TypeIdOf(size_t index) const {
    const ResourceNode& type = nodes[TypeIndexOf(index)];
    return type.id.named ? 0 : type.id.id;
  }
};

ResourceTree WalkResources(const CPeParser& parser);

// The text a tree shows for a node: at the type level "图标 / Icon" for a
// predefined type; elsewhere, and for other types, the name or the id in
// decimal. UTF-8, not escaped.
std::string ResourceLabel(const ResourceTree& tree, size_t index);
// "ICON/1/1033": the type's code or name (or its id), then each name or id.
// The name of a type or of a name directory that is longer than
// kPathLabelCut bytes and lies above more than kWholeLabelLeaves leaves is
// cut there with "…" in the paths below it (the paths of all leaves
// together then stay within a small multiple of the file's size; a real
// file's paths stay whole); the node's own name is always whole.
inline constexpr size_t kPathLabelCut = 64;
inline constexpr uint32_t kWholeLabelLeaves = 16;
std::string ResourcePath(const ResourceTree& tree, size_t index);

// The node a path "type/name/lang" names: each component a decimal number or
// a name (a type also by its code or English name, as
// StandardResourceTypeNamed takes it; names compare without regard to ASCII
// case, as the system's lookup does). A path that stops at a directory gives
// its first data entry below (so "VERSION" is the first version record).
// Nothing when no node matches.
std::optional<size_t> FindResource(const ResourceTree& tree, std::string_view path);

// The bytes of a data entry that lie in the file: from its file offset, at
// most its size, up to the end of its section's raw data; empty when it is
// not placed.
std::span<const uint8_t> ResourceBytes(const CPeParser& parser, const ResourceDataEntry& data);
