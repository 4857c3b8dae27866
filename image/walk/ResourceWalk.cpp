// The resource directory walk, the type names, paths and look-ups.
#include "walk/ResourceWalk.h"

#include <algorithm>
#include <array>
#include <deque>
#include <unordered_set>

#include "format/PeParser.h"
#include "walk/NameReader.h"
#include "walk/OutputBound.h"
#include "walk/Utf16Text.h"

namespace {

constexpr std::array<ResourceType, 21> kTypes = {{
    {1, "CURSOR", "Cursor", "光标"},
    {2, "BITMAP", "Bitmap", "位图"},
    {3, "ICON", "Icon", "图标"},
    {4, "MENU", "Menu", "菜单"},
    {5, "DIALOG", "Dialog", "对话框"},
    {6, "STRING", "String Table", "字符串表"},
    {7, "FONTDIR", "Font Directory", "字体目录"},
    {8, "FONT", "Font", "字体"},
    {9, "ACCELERATOR", "Accelerators", "快捷键"},
    {10, "RCDATA", "RC Data", "原始数据"},
    {11, "MESSAGETABLE", "Message Table", "消息表"},
    {12, "GROUP_CURSOR", "Group Cursor", "光标组"},
    {14, "GROUP_ICON", "Group Icon", "图标组"},
    {16, "VERSION", "Version", "版本"},
    {17, "DLGINCLUDE", "Dialog Include", "对话框包含"},
    {19, "PLUGPLAY", "Plug and Play", "即插即用"},
    {20, "VXD", "VxD", "VxD"},
    {21, "ANICURSOR", "Animated Cursor", "动画光标"},
    {22, "ANIICON", "Animated Icon", "动画图标"},
    {23, "HTML", "HTML", "HTML"},
    {24, "MANIFEST", "Manifest", "清单"},
}};

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// A decimal number of at most 10 digits that fits 32 bits, or nothing.
std::optional<uint32_t> DecimalId(std::string_view s) {
  if (s.empty() || s.size() > 10) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<uint32_t>(v);
}

// Names of one walk share a budget of as many bytes as the file holds; once
// it is spent each further name is cut at 256 UTF-16 units.
constexpr uint64_t kNameCutBytes = 512;

class Walker {
 public:
  Walker(const CPeParser& parser, ResourceTree& tree)
      : m_parser(parser), m_image(parser.Bytes()), m_tree(tree), m_names(m_image.size(), kNameCutBytes),
        m_kept(m_image) {}

  void Run() {
    // One node per 8 bytes of the file: a real tree's entries are distinct
    // bytes of the file, each 8 bytes long.
    m_budget = m_image.size() / sizeof(IMAGE_RESOURCE_DIRECTORY_ENTRY) + 16;
    m_visited.insert(0);
    m_queue.push_back({-1, 0, 1});
    while (!m_queue.empty()) {
      const Pending p = m_queue.front();
      m_queue.pop_front();
      WalkDirectory(p);
    }
  }

 private:
  struct Pending {
    int32_t node;  // the directory node, -1 for the root
    uint32_t offset;  // from the start of the resource directory
    uint8_t level;
  };

  // Where an offset from the start of the resource directory lies; nothing
  // when it is not placed.
  std::optional<SectionIndex::Placement> Place(uint32_t offset) {
    const uint64_t rva = uint64_t(m_tree.rootRva) + offset;
    return rva > 0xFFFFFFFFu ? std::nullopt : m_parser.Place(rva);
  }

  // A structure at a placement as memory holds it (zeros past the raw data).
  template <class T>
  std::optional<T> Read(const std::optional<SectionIndex::Placement>& at) {
    T v;
    if (!at || !SectionIndex::Read(m_image, *at, &v, sizeof v)) return std::nullopt;
    return v;
  }

  // A name: its length, then that many UTF-16 units, cut where the raw data
  // ends (zeros follow in memory) or the file ends.
  std::string NameAt(const std::optional<SectionIndex::Placement>& at) {
    const auto length = Read<uint16_t>(at);
    if (!length || *length == 0) return {};
    const uint64_t backed = at->rawEnd > at->offset + 2 ? at->rawEnd - at->offset - 2 : 0;
    const uint64_t bytes = m_names.Take(std::min<uint64_t>(uint64_t(*length) * 2, backed));
    return Utf16ToUtf8(m_image.Clip(at->offset + 2, bytes), false);
  }

  void WalkDirectory(const Pending& p) {
    const auto dir = Read<IMAGE_RESOURCE_DIRECTORY>(Place(p.offset));
    if (!dir) return;
    const uint64_t declared = uint64_t(dir->NumberOfNamedEntries) + dir->NumberOfIdEntries;
    const uint64_t first = uint64_t(p.offset) + sizeof(IMAGE_RESOURCE_DIRECTORY);
    const size_t firstChild = m_tree.nodes.size();
    for (uint64_t k = 0; k < declared; ++k) {
      if (m_tree.nodes.size() >= m_budget) {
        m_tree.cut = true;
        break;
      }
      const uint64_t at = first + k * sizeof(IMAGE_RESOURCE_DIRECTORY_ENTRY);
      if (at > 0xFFFFFFFFu) break;
      const auto entryPlace = Place(static_cast<uint32_t>(at));
      const auto entry = Read<IMAGE_RESOURCE_DIRECTORY_ENTRY>(entryPlace);
      if (!entry) break;
      const IMAGE_RESOURCE_DIRECTORY_ENTRY e = *entry;
      ResourceNode n;
      n.level = p.level;
      n.parent = p.node;
      n.entryOffset = entryPlace->offset;
      n.id.id = e.Name;
      if (e.Name & IMAGE_RESOURCE_NAME_IS_STRING) {
        n.id.named = true;
        n.id.name = NameAt(Place(e.Name & ~IMAGE_RESOURCE_NAME_IS_STRING));
      }
      const uint32_t targetAt = e.OffsetToData & ~IMAGE_RESOURCE_DATA_IS_DIRECTORY;
      const auto target = Place(targetAt);
      n.targetOffset = target ? target->offset : 0;
      if (e.OffsetToData & IMAGE_RESOURCE_DATA_IS_DIRECTORY) {
        if (!Read<IMAGE_RESOURCE_DIRECTORY>(target)) {
          n.kind = ResourceNode::kOutside;
        } else if (p.level >= 3) {
          n.kind = ResourceNode::kTooDeep;
        } else if (!m_visited.insert(targetAt).second) {
          n.kind = ResourceNode::kRepeated;
        } else {
          n.kind = ResourceNode::kDirectory;
          m_queue.push_back({static_cast<int32_t>(m_tree.nodes.size()), targetAt, static_cast<uint8_t>(p.level + 1)});
        }
      } else if (const auto d = Read<IMAGE_RESOURCE_DATA_ENTRY>(target)) {
        n.kind = ResourceNode::kData;
        n.data = {d->OffsetToData, d->Size, d->CodePage, d->Reserved, m_parser.RvaToOffset(d->OffsetToData)};
      } else {
        n.kind = ResourceNode::kOutside;
      }
      if (!m_kept.Keep(n.id.name.size())) {
        m_tree.cut = m_tree.bound = true;
        if (n.kind == ResourceNode::kDirectory) m_queue.pop_back();
        break;
      }
      m_tree.nodes.push_back(std::move(n));
    }
    const uint32_t childCount = static_cast<uint32_t>(m_tree.nodes.size() - firstChild);
    if (p.node < 0) {
      m_tree.typeCount = childCount;
    } else {
      ResourceNode& parent = m_tree.nodes[static_cast<size_t>(p.node)];
      parent.firstChild = static_cast<uint32_t>(firstChild);
      parent.childCount = childCount;
    }
  }

  const CPeParser& m_parser;
  const ImageBytes& m_image;
  ResourceTree& m_tree;
  NameBudget m_names;
  RowBudget m_kept;
  uint64_t m_budget = 0;
  std::unordered_set<uint32_t> m_visited;  // the directories in the tree, by their offset in the resource directory
  std::deque<Pending> m_queue;
};

std::string IdText(const ResourceId& id) { return id.named ? id.name : std::to_string(id.id); }

bool Matches(const ResourceId& id, std::string_view component, int level) {
  if (const auto number = DecimalId(component)) return !id.named && id.id == *number;
  if (level == 1 && !id.named)
    if (const ResourceType* t = StandardResourceTypeNamed(component)) return id.id == t->id;
  return id.named && EqualNoCase(id.name, component);
}

// The first data leaf at or below a node.
std::optional<size_t> FirstLeaf(const ResourceTree& tree, size_t index) {
  // Every step goes one level down, and there are at most three.
  while (tree.nodes[index].kind == ResourceNode::kDirectory) {
    if (tree.nodes[index].childCount == 0) return std::nullopt;
    index = tree.nodes[index].firstChild;
  }
  if (tree.nodes[index].kind != ResourceNode::kData) return std::nullopt;
  return index;
}

}  // namespace

const ResourceType* StandardResourceType(uint32_t id) {
  for (const ResourceType& t : kTypes)
    if (t.id == id) return &t;
  return nullptr;
}

const ResourceType* StandardResourceTypeNamed(std::string_view name) {
  if (name.size() > 3 && EqualNoCase(name.substr(0, 3), "RT_")) name.remove_prefix(3);
  for (const ResourceType& t : kTypes)
    if (EqualNoCase(name, t.code) || EqualNoCase(name, t.english)) return &t;
  return nullptr;
}

size_t ResourceTree::TypeIndexOf(size_t index) const {
  while (nodes[index].parent >= 0) index = static_cast<size_t>(nodes[index].parent);
  return index;
}

ResourceTree WalkResources(const CPeParser& parser) {
  ResourceTree tree;
  if (!parser.HoldsPeImage()) return tree;
  const auto dir = parser.DirectoryEntry(DirectoryIndex::kResource);
  if (!dir || dir->VirtualAddress == 0) return tree;
  IMAGE_RESOURCE_DIRECTORY header{};
  const auto root = parser.ReadRva(dir->VirtualAddress, &header, sizeof header);
  if (!root) return tree;
  tree.present = true;
  tree.rootRva = dir->VirtualAddress;
  tree.rootOffset = *root;
  tree.root = header;
  Walker(parser, tree).Run();
  // Each node's count of leaves (nodes without children) at or below it; a
  // path goes up at most three levels, so this is linear.
  for (size_t i = 0; i < tree.nodes.size(); ++i) {
    if (tree.nodes[i].childCount != 0) continue;
    for (int64_t k = static_cast<int64_t>(i); k >= 0; k = tree.nodes[static_cast<size_t>(k)].parent)
      ++tree.nodes[static_cast<size_t>(k)].leafCount;
  }
  return tree;
}

std::string ResourceLabel(const ResourceTree& tree, size_t index) {
  const ResourceNode& n = tree.nodes[index];
  if (n.level == 1 && !n.id.named)
    if (const ResourceType* t = StandardResourceType(n.id.id)) return std::string(t->chinese) + " / " + t->english;
  return IdText(n.id);
}

std::string ResourcePath(const ResourceTree& tree, size_t index) {
  std::vector<size_t> chain;
  for (int64_t i = static_cast<int64_t>(index); i >= 0; i = tree.nodes[static_cast<size_t>(i)].parent)
    chain.push_back(static_cast<size_t>(i));
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const ResourceNode& n = tree.nodes[*it];
    if (it != chain.rbegin()) path += '/';
    const ResourceType* t = n.level == 1 && !n.id.named ? StandardResourceType(n.id.id) : nullptr;
    std::string label = t ? std::string(t->code) : IdText(n.id);
    // An ancestor's name is repeated in the path of every leaf below it: a
    // long one above many leaves is cut, so that all the paths of a tree
    // together stay linear in the file (the node itself is always whole).
    if (*it != index && label.size() > kPathLabelCut && n.leafCount > kWholeLabelLeaves) {
      size_t cut = kPathLabelCut;
      while (cut > 0 && (static_cast<unsigned char>(label[cut]) & 0xC0) == 0x80) --cut;  // a whole UTF-8 character
      label.resize(cut);
      label += "…";
    }
    path += label;
  }
  return path;
}

std::optional<size_t> FindResource(const ResourceTree& tree, std::string_view path) {
  std::span<const ResourceNode> level = tree.Types();
  size_t offset = 0;  // index of level[0] in tree.nodes
  std::optional<size_t> found;
  int depth = 1;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view component = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    found.reset();
    for (size_t k = 0; k < level.size(); ++k)
      if (Matches(level[k].id, component, depth)) {
        found = offset + k;
        break;
      }
    if (!found) return std::nullopt;
    const ResourceNode& n = tree.nodes[*found];
    if (!path.empty() && n.kind != ResourceNode::kDirectory) return std::nullopt;
    level = tree.Children(*found);
    offset = n.firstChild;
    ++depth;
  }
  if (!found) return std::nullopt;
  return FirstLeaf(tree, *found);
}

std::span<const uint8_t> ResourceBytes(const CPeParser& parser, const ResourceDataEntry& data) {
  const auto place = parser.Place(data.rva);
  if (!place) return {};
  // Only the bytes of the raw data: past it memory holds zeros.
  const uint64_t backed = place->rawEnd > place->offset ? place->rawEnd - place->offset : 0;
  return parser.Bytes().Clip(place->offset, std::min<uint64_t>(data.size, backed));
}
