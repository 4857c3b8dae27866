/*
 * Builds .ico, .cur and .bmp file images in memory from resource data. Group leaves go through
 * Assembler, which indexes every numbered RT_ICON and RT_CURSOR leaf by (type, id, language) once,
 * then resolves each group entry with a binary search. Assembler also charges every image it hands
 * out against a byte budget equal to the file size. GroupIconFile builds a fresh Assembler per
 * call, so its budget covers one group; AllGroupIconFiles shares one Assembler, so the budget
 * spans all groups together. Single images and bitmaps skip the index and wrap one resource's
 * bytes behind a file header.
 */
#include "walk/IconFile.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <tuple>

#include "format/PeParser.h"
#include "walk/ResourceWalk.h"

namespace {

// A value at `at`, or zero when it does not lie wholly inside the bytes.
template <class T>
T Load(std::span<const uint8_t> bytes, size_t at) {
  // An out-of-range read yields a value-initialised T, so callers see zeros instead of reading
  // past the span.
  T v{};
  // Tests at <= size first so that size - at cannot wrap around.
  if (at <= bytes.size() && sizeof v <= bytes.size() - at) std::memcpy(&v, bytes.data() + at, sizeof v);
  return v;
}

// Appends the object's bytes exactly as they lie in memory, in host byte order.
template <class T>
void Append(std::vector<uint8_t>& out, const T& v) {
  const auto* p = reinterpret_cast<const uint8_t*>(&v);
  out.insert(out.end(), p, p + sizeof v);
}

// Does no bounds check. EntryFromImage calls it only after confirming at least 26 bytes, which
// covers offsets 16 through 23.
uint32_t BigEndian32(std::span<const uint8_t> b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// A dimension of 256 or more is stored as 0, the byte the icon format reads as 256.
uint8_t ByteDimension(uint64_t v) { return v >= 256 ? 0 : static_cast<uint8_t>(v); }

// The directory entry of one icon image from its own header: a PNG's IHDR or
// a DIB's BITMAPINFOHEADER (whose height counts both masks). Nothing when the
// image has neither.
std::optional<ICONDIRENTRY> EntryFromImage(std::span<const uint8_t> image) {
  static constexpr uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  ICONDIRENTRY e{};
  e.wPlanes = 1;
  // A PNG keeps its width and height big-endian at offsets 16 and 20. The entry then claims 32
  // bits per pixel.
  if (image.size() >= 26 && std::memcmp(image.data(), kPng, 8) == 0) {
    e.bWidth = ByteDimension(BigEndian32(image, 16));
    e.bHeight = ByteDimension(BigEndian32(image, 20));
    e.wBitCount = 32;
  } else if (image.size() >= sizeof(BITMAPINFOHEADER)) {
    const auto h = Load<BITMAPINFOHEADER>(image, 0);
    // A biSize smaller than BITMAPINFOHEADER rules out a DIB, such as a 12-byte core header, and
    // gives nothing.
    if (h.biSize < sizeof(BITMAPINFOHEADER)) return std::nullopt;
    e.bWidth = ByteDimension(static_cast<uint32_t>(h.biWidth));
    // A DIB's height counts the colour image and the mask together, so 64 becomes 32.
    e.bHeight = ByteDimension(static_cast<uint32_t>(h.biHeight) / 2);
    e.wBitCount = h.biBitCount;
    // Below 8 bits the palette size is recorded: 4 bits gives 16 colours. At 8 bits or more the
    // colour count is 0.
    e.bColorCount = h.biBitCount < 8 ? static_cast<uint8_t>(1u << h.biBitCount) : 0;
  } else {
    return std::nullopt;
  }
  e.dwBytesInRes = static_cast<uint32_t>(image.size());
  return e;
}

// ICONDIR, the entries with their image offsets, the images.
std::vector<uint8_t> IconFileOf(uint16_t type, const std::vector<std::pair<ICONDIRENTRY, std::span<const uint8_t>>>& images) {
  std::vector<uint8_t> out;
  if (images.empty()) return out;
  // Reserved 0, the type (1 icon, 2 cursor) and the image count.
  Append(out, GRPICONDIR{0, type, static_cast<uint16_t>(images.size())});
  // The first image starts right after the header and every entry. Each later image starts where
  // the previous one ends.
  uint64_t offset = sizeof(GRPICONDIR) + images.size() * sizeof(ICONDIRENTRY);
  for (const auto& [entry, image] : images) {
    ICONDIRENTRY e = entry;
    // The size is taken from the bytes actually placed, not from the size the group claimed.
    e.dwBytesInRes = static_cast<uint32_t>(image.size());
    e.dwImageOffset = static_cast<uint32_t>(offset);
    Append(out, e);
    offset += image.size();
  }
  for (const auto& [entry, image] : images) out.insert(out.end(), image.begin(), image.end());
  return out;
}

// Puts groups together. The leaves of the image types are indexed once by
// (id, language), so a group of many entries costs a binary search each.
class Assembler {
 public:
  Assembler(const CPeParser& parser, const ResourceTree& tree) : m_parser(parser), m_tree(tree) {
    // Total bytes Image may hand out over this Assembler's life. Every image served, including one
    // served again, is charged against it.
    m_budget = parser.Bytes().size();
    for (size_t t = 0; t < tree.typeCount; ++t) {
      const ResourceNode& type = tree.nodes[t];
      if (type.id.named || (type.id.id != RT_ICON && type.id.id != RT_CURSOR)) continue;
      for (const ResourceNode& name : tree.Children(t)) {
        if (name.id.named) continue;
        const size_t nameIndex = static_cast<size_t>(&name - tree.nodes.data());
        // A data node directly under the name has no language level, so it is indexed with
        // language 0.
        if (name.kind == ResourceNode::kData) m_index.emplace_back(type.id.id, name.id.id, 0, nameIndex);
        if (name.kind != ResourceNode::kDirectory) continue;
        for (const ResourceNode& lang : tree.Children(nameIndex))
          if (lang.kind == ResourceNode::kData && !lang.id.named)
            m_index.emplace_back(type.id.id, name.id.id, lang.id.id, static_cast<size_t>(&lang - tree.nodes.data()));
      }
    }
    // Sorting enables the lower_bound lookups in Image. Because the leaf index is part of the key,
    // duplicates of (type, id, language) fall in leaf order.
    std::sort(m_index.begin(), m_index.end());
  }

  // The image bytes of resource (type, id), in lang when there is one, within the budget.
  std::span<const uint8_t> Image(uint32_t type, uint32_t id, uint32_t lang) {
    // Tries the exact language first. On a miss it takes the lowest-numbered language indexed for
    // (type, id), which may be 0.
    auto it = std::lower_bound(m_index.begin(), m_index.end(), Key{type, id, lang, 0});
    if (it == m_index.end() || std::get<0>(*it) != type || std::get<1>(*it) != id || std::get<2>(*it) != lang)
      it = std::lower_bound(m_index.begin(), m_index.end(), Key{type, id, 0, 0});
    if (it == m_index.end() || std::get<0>(*it) != type || std::get<1>(*it) != id) return {};
    const std::span<const uint8_t> bytes = ResourceBytes(m_parser, m_tree.nodes[std::get<3>(*it)].data);
    // An image larger than the remaining budget is refused without charging anything, so a smaller
    // later image can still fit.
    if (bytes.size() > m_budget) return {};
    m_budget -= bytes.size();
    return bytes;
  }

  std::vector<uint8_t> Group(size_t leaf) {
    const ResourceNode& node = m_tree.nodes[leaf];
    if (node.kind != ResourceNode::kData) return {};
    const uint32_t type = m_tree.TypeIdOf(leaf);
    if (type != RT_GROUP_ICON && type != RT_GROUP_CURSOR) return {};
    const bool cursor = type == RT_GROUP_CURSOR;
    // The group's own language applies only when the leaf sits at the language level under a
    // numeric id. Otherwise 0 is used.
    const uint32_t lang = node.level == 3 && !node.id.named ? node.id.id : 0;
    const std::span<const uint8_t> group = ResourceBytes(m_parser, node.data);
    if (group.size() < sizeof(GRPICONDIR)) return {};
    const auto dir = Load<GRPICONDIR>(group, 0);
    // Takes no more entries than idCount claims, nor more than the group's bytes actually hold.
    const size_t count = std::min<size_t>(dir.idCount, (group.size() - sizeof(GRPICONDIR)) / sizeof(GRPICONDIRENTRY));
    std::vector<std::pair<ICONDIRENTRY, std::span<const uint8_t>>> images;
    for (size_t i = 0; i < count; ++i) {
      const size_t at = sizeof(GRPICONDIR) + i * sizeof(GRPICONDIRENTRY);
      if (cursor) {
        const auto g = Load<GRPCURSORDIRENTRY>(group, at);
        std::span<const uint8_t> image = Image(RT_CURSOR, g.nId, lang);
        // Four bytes or fewer leaves no image after the hotspot, so the entry is skipped.
        if (image.size() <= 4) continue;
        // A cursor resource begins with its hotspot, which the .cur entry holds.
        ICONDIRENTRY e{};
        e.bWidth = ByteDimension(g.wWidth);
        e.bHeight = ByteDimension(g.wHeight / 2u);
        // A .cur entry keeps hotspot X and Y in the fields an .ico uses for planes and bit count.
        e.wPlanes = Load<uint16_t>(image, 0);
        e.wBitCount = Load<uint16_t>(image, 2);
        images.emplace_back(e, image.subspan(4));
      } else {
        const auto g = Load<GRPICONDIRENTRY>(group, at);
        const std::span<const uint8_t> image = Image(RT_ICON, g.nId, lang);
        if (image.empty()) continue;
        // Copies the group's own fields. Size and offset stay 0 until IconFileOf fills them in.
        images.emplace_back(ICONDIRENTRY{g.bWidth, g.bHeight, g.bColorCount, g.bReserved, g.wPlanes, g.wBitCount, 0, 0},
                            image);
      }
    }
    // Entries whose image could not be found or fit in the budget are already missing here, so the
    // file may list fewer images than the group does.
    return IconFileOf(cursor ? 2 : 1, images);
  }

 private:
  using Key = std::tuple<uint32_t, uint32_t, uint32_t, size_t>;  // type, id, language, leaf
  const CPeParser& m_parser;
  const ResourceTree& m_tree;
  uint64_t m_budget = 0;
  std::vector<Key> m_index;
};

}  // namespace

std::vector<uint8_t> GroupIconFile(const CPeParser& parser, const ResourceTree& tree, size_t groupLeaf) {
  // A fresh Assembler per call means the budget covers this single group.
  return Assembler(parser, tree).Group(groupLeaf);
}

std::vector<uint8_t> SingleIconFile(const CPeParser& parser, const ResourceTree& tree, size_t iconLeaf) {
  const ResourceNode& node = tree.nodes[iconLeaf];
  const uint32_t type = tree.TypeIdOf(iconLeaf);
  if (node.kind != ResourceNode::kData || (type != RT_ICON && type != RT_CURSOR)) return {};
  std::span<const uint8_t> image = ResourceBytes(parser, node.data);
  // The hotspot is read before the image is trimmed, then moved into the entry after
  // EntryFromImage fills it.
  uint16_t hotspotX = 0, hotspotY = 0;
  if (type == RT_CURSOR) {
    if (image.size() <= 4) return {};
    hotspotX = Load<uint16_t>(image, 0);
    hotspotY = Load<uint16_t>(image, 2);
    image = image.subspan(4);
  }
  auto entry = EntryFromImage(image);
  if (!entry) return {};
  if (type == RT_CURSOR) {
    entry->wPlanes = hotspotX;
    entry->wBitCount = hotspotY;
  }
  return IconFileOf(type == RT_CURSOR ? 2 : 1, {{*entry, image}});
}

std::vector<uint8_t> BitmapFile(const CPeParser& parser, const ResourceDataEntry& data) {
  const std::span<const uint8_t> dib = ResourceBytes(parser, data);
  // 12 bytes is the smallest header accepted, the core form.
  if (dib.size() < 12) return {};
  const uint32_t headerSize = Load<uint32_t>(dib, 0);
  uint64_t palette = 0;
  if (headerSize == 12) {  // BITMAPCOREHEADER: 3-byte colour entries
    const uint16_t bits = Load<uint16_t>(dib, 10);
    // The bit count sits at offset 10. 4 bits gives 16 entries of 3 bytes, 48 in all. Above 8 bits
    // there is no palette.
    palette = bits <= 8 ? (uint64_t(1) << bits) * 3 : 0;
  } else if (headerSize >= sizeof(BITMAPINFOHEADER) && dib.size() >= sizeof(BITMAPINFOHEADER)) {
    const auto h = Load<BITMAPINFOHEADER>(dib, 0);
    // A nonzero biClrUsed overrides the count derived from the bit depth. A 40-byte, 8-bit header
    // with biClrUsed 0 gives 256 colours of 4 bytes, 1024 bytes.
    const uint64_t colours = h.biClrUsed ? h.biClrUsed : (h.biBitCount <= 8 ? uint64_t(1) << h.biBitCount : 0);
    palette = colours * 4;
    // BI_BITFIELDS and BI_ALPHABITFIELDS keep their masks after a 40-byte header.
    if (headerSize == sizeof(BITMAPINFOHEADER) && h.biCompression == 3) palette += 12;
    // Four 4-byte masks.
    if (headerSize == sizeof(BITMAPINFOHEADER) && h.biCompression == 6) palette += 16;
  } else {
    return {};
  }
  // The pixel offset is capped at the DIB's size. In the 8-bit example the offset field becomes
  // sizeof(BITMAPFILEHEADER) + 40 + 1024.
  const uint64_t bits = std::min<uint64_t>(uint64_t(headerSize) + palette, dib.size());
  std::vector<uint8_t> out;
  out.reserve(sizeof(BITMAPFILEHEADER) + dib.size());
  Append(out, BITMAPFILEHEADER{0x4D42, static_cast<uint32_t>(sizeof(BITMAPFILEHEADER) + dib.size()), 0, 0,
                               static_cast<uint32_t>(sizeof(BITMAPFILEHEADER) + bits)});
  out.insert(out.end(), dib.begin(), dib.end());
  return out;
}

PictureFile PictureOf(const CPeParser& parser, const ResourceTree& tree, size_t leaf) {
  switch (tree.TypeIdOf(leaf)) {
    case RT_GROUP_ICON:
      return {"ico", GroupIconFile(parser, tree, leaf)};
    case RT_GROUP_CURSOR:
      return {"cur", GroupIconFile(parser, tree, leaf)};
    case RT_ICON:
      return {"ico", SingleIconFile(parser, tree, leaf)};
    case RT_CURSOR:
      return {"cur", SingleIconFile(parser, tree, leaf)};
    case RT_BITMAP:
      // A bitmap counts only when the leaf is a data node. A directory leaf gives an empty
      // PictureFile.
      if (tree.nodes[leaf].kind == ResourceNode::kData) return {"bmp", BitmapFile(parser, tree.nodes[leaf].data)};
      return {};
    default:
      return {};
  }
}

std::vector<GroupPicture> AllGroupIconFiles(const CPeParser& parser, const ResourceTree& tree) {
  std::vector<GroupPicture> out;
  // One Assembler serves every group, so its budget is shared. Once the budget is spent, later
  // groups get no images and are left out.
  Assembler assembler(parser, tree);
  // Walks every node in index order. Only data leaves whose type is a group icon or group cursor
  // yield a file.
  for (size_t i = 0; i < tree.nodes.size(); ++i) {
    if (tree.nodes[i].kind != ResourceNode::kData) continue;
    const uint32_t type = tree.TypeIdOf(i);
    if (type != RT_GROUP_ICON && type != RT_GROUP_CURSOR) continue;
    std::vector<uint8_t> bytes = assembler.Group(i);
    if (bytes.empty()) continue;
    out.push_back({i, ResourcePath(tree, i), {type == RT_GROUP_CURSOR ? "cur" : "ico", std::move(bytes)}});
  }
  return out;
}
