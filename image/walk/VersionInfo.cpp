/*
 * Parses a VS_VERSIONINFO record from a resource's bytes. Reader turns an offset into a Block,
 * placing its key, value and children within its parent's end, and ForEachChild walks the sibling
 * blocks in a list. ParseVersionInfo starts at the root block, copies the fixed file information,
 * and descends into the StringFileInfo tables and the VarFileInfo translations. The remaining
 * functions turn the numeric fields of the fixed information into text.
 */
#include "walk/VersionInfo.h"

#include <algorithm>
#include <cstring>

#include "format/PeParser.h"
#include "walk/ResourceWalk.h"
#include "walk/Utf16Text.h"

namespace {

uint64_t Align4(uint64_t v) { return (v + 3) & ~uint64_t(3); }

// One block of the record, its fields placed within [begin, end).
struct Block {
  uint64_t begin = 0;
  uint64_t end = 0;  // cut at the parent's end
  uint16_t valueLength = 0;
  uint16_t type = 0;  // 1 text, 0 binary
  std::string key;
  uint64_t value = 0;     // where the value begins
  uint64_t children = 0;  // where the children begin
};

class Reader {
 public:
  explicit Reader(std::span<const uint8_t> data) : m_data(data) {}

  // The 16-bit word at `at`, or 0 when it does not lie inside the record.
  uint16_t U16(uint64_t at) const {
    // Reads past the data yield 0. That makes a missing length read as a block too short, and a
    // missing key end read as a NUL.
    if (at >= m_data.size() || m_data.size() - at < 2) return 0;
    return static_cast<uint16_t>(m_data[at] | (m_data[at + 1] << 8));
  }

  // The block at `at` when its header lies before `limit` and its length is
  // at least that of the header.
  std::optional<Block> BlockAt(uint64_t at, uint64_t limit) const {
    // The 6-byte header (length, value length, type) must fit before limit. A length below 6 is
    // refused, so a list never stalls on one block.
    if (at > limit || limit - at < 6) return std::nullopt;
    const uint16_t length = U16(at);
    if (length < 6) return std::nullopt;
    Block b;
    b.begin = at;
    b.end = std::min<uint64_t>(at + length, limit);
    b.valueLength = U16(at + 2);
    b.type = U16(at + 4);
    uint64_t k = at + 6;
    while (k + 2 <= b.end && U16(k) != 0) k += 2;
    b.key = Utf16ToUtf8(m_data.subspan(at + 6, k - (at + 6)), false);
    b.value = std::min(Align4(k + 2), b.end);
    // Type 1 counts the value in UTF-16 units, and any other type counts bytes. Continuing the
    // example, a 52-byte binary value puts the children at Align4(92), which is 92, always clamped
    // to the block's end.
    const uint64_t valueBytes = b.type == 1 ? uint64_t(b.valueLength) * 2 : b.valueLength;
    b.children = std::min(Align4(b.value + std::min(valueBytes, b.end - b.value)), b.end);
    return b;
  }

  // Calls fn(child) for each child block of `parent`.
  template <class Fn>
  void ForEachChild(const Block& parent, Fn&& fn) const {
    for (uint64_t at = parent.children; at < parent.end;) {
      const auto child = BlockAt(at, parent.end);
      if (!child) return;
      fn(*child);
      // The next sibling follows the child's stored length, not its clamped end, on a 4-byte
      // boundary. The loop stops once that passes the parent's end or a block is refused.
      at = Align4(child->begin + U16(child->begin));
    }
  }

  std::string Text(const Block& b) const {
    if (b.valueLength == 0) return {};
    // valueLength is taken as a unit count here whatever the type, clamped to the block, and the
    // text stops at its first NUL.
    const uint64_t bytes = std::min<uint64_t>(uint64_t(b.valueLength) * 2, b.end - b.value);
    return Utf16ToUtf8(m_data.subspan(b.value, bytes), true);
  }

  std::span<const uint8_t> Value(const Block& b) const {
    return m_data.subspan(b.value, std::min<uint64_t>(b.valueLength, b.end - b.value));
  }


 private:
  std::span<const uint8_t> m_data;
};

}  // namespace

VersionInfo ParseVersionInfo(std::span<const uint8_t> data) {
  VersionInfo info;
  const Reader r(data);
  const auto root = r.BlockAt(0, data.size());
  // Without a root keyed VS_VERSION_INFO, the result has present false and nothing else.
  if (!root || root->key != "VS_VERSION_INFO") return info;
  info.present = true;
  const std::span<const uint8_t> fixed = r.Value(*root);
  // The fixed information is copied only when the value holds a whole VS_FIXEDFILEINFO. memcpy
  // avoids depending on the data's alignment.
  if (fixed.size() >= sizeof(VS_FIXEDFILEINFO)) {
    VS_FIXEDFILEINFO f;
    std::memcpy(&f, fixed.data(), sizeof f);
    info.fixed = f;
  }
  r.ForEachChild(*root, [&](const Block& child) {
    if (child.key == "StringFileInfo") {
      // Each child of StringFileInfo is one table, and each of the table's children is a key with
      // its text value.
      r.ForEachChild(child, [&](const Block& table) {
        VersionStringTable& t = info.tables.emplace_back();
        t.key = table.key;
        r.ForEachChild(table, [&](const Block& s) { t.strings.push_back({s.key, r.Text(s)}); });
      });
    } else if (child.key == "VarFileInfo") {
      r.ForEachChild(child, [&](const Block& var) {
        if (var.key != "Translation") return;
        const std::span<const uint8_t> v = r.Value(var);
        // The Translation value is a list of little-endian 32-bit words, and trailing bytes short
        // of a word are ignored. Children with other keys are skipped.
        for (size_t i = 0; i + 4 <= v.size(); i += 4)
          info.translations.push_back(uint32_t(v[i]) | uint32_t(v[i + 1]) << 8 | uint32_t(v[i + 2]) << 16 |
                                      uint32_t(v[i + 3]) << 24);
      });
    }
  });
  return info;
}

VersionInfo VersionInfoOf(const CPeParser& parser, const ResourceDataEntry& data) {
  return ParseVersionInfo(ResourceBytes(parser, data));
}

std::string VersionNumberText(uint32_t ms, uint32_t ls) {
  return std::to_string(ms >> 16) + '.' + std::to_string(ms & 0xFFFF) + '.' + std::to_string(ls >> 16) + '.' +
         std::to_string(ls & 0xFFFF);
}

std::string FileFlagsText(uint32_t flags) {
  static constexpr const char* kNames[] = {"VS_FF_DEBUG",        "VS_FF_PRERELEASE",  "VS_FF_PATCHED",
                                           "VS_FF_PRIVATEBUILD", "VS_FF_INFOINFERRED", "VS_FF_SPECIALBUILD"};
  std::string text;
  // Only the six lowest bits have names, and any other set bit is left out of the text.
  for (uint32_t bit = 0; bit < 6; ++bit)
    if (flags & (1u << bit)) {
      if (!text.empty()) text += ' ';
      text += kNames[bit];
    }
  return text;
}

std::string FileOsText(uint32_t os) {
  static constexpr const char* kHigh[] = {"VOS_UNKNOWN", "VOS_DOS", "VOS_OS216", "VOS_OS232", "VOS_NT", "VOS_WINCE"};
  static constexpr const char* kLow[] = {"", "_WINDOWS16", "_PM16", "_PM32", "_WINDOWS32"};
  const uint32_t high = os >> 16, low = os & 0xFFFF;
  // The high half picks the system, the low half the subsystem, and values past either table give
  // empty text. For example, 0x00040004 gives "VOS_NT_WINDOWS32". A low half of 0 gives the system
  // name alone.
  if (high > 5 || low > 4) return {};
  if (low == 0) return kHigh[high];
  if (high == 0) return std::string("VOS_") + kLow[low];  // VOS__WINDOWS32 and the like
  return std::string(kHigh[high]) + kLow[low];
}

std::string FileTypeText(uint32_t type) {
  static constexpr const char* kNames[] = {"VFT_UNKNOWN", "VFT_APP",  "VFT_DLL", "VFT_DRV",
                                           "VFT_FONT",    "VFT_VXD", "",        "VFT_STATIC_LIB"};
  // Values 6 and 8 or more have no name and give empty text.
  return type < 8 ? kNames[type] : "";
}

std::string FileSubtypeText(uint32_t type, uint32_t subtype) {
  // Only driver (3) and font (4) types have named subtypes. Every other type gives empty text.
  if (type == 3) {
    static constexpr const char* kDrivers[] = {
        "VFT2_UNKNOWN",     "VFT2_DRV_PRINTER", "VFT2_DRV_KEYBOARD", "VFT2_DRV_LANGUAGE",
        "VFT2_DRV_DISPLAY", "VFT2_DRV_MOUSE",   "VFT2_DRV_NETWORK",  "VFT2_DRV_SYSTEM",
        "VFT2_DRV_INSTALLABLE", "VFT2_DRV_SOUND", "VFT2_DRV_COMM", "", "VFT2_DRV_VERSIONED_PRINTER"};
    return subtype < 13 ? kDrivers[subtype] : "";
  }
  if (type == 4) {
    static constexpr const char* kFonts[] = {"VFT2_UNKNOWN", "VFT2_FONT_RASTER", "VFT2_FONT_VECTOR",
                                             "VFT2_FONT_TRUETYPE"};
    return subtype < 4 ? kFonts[subtype] : "";
  }
  return {};
}

std::string TranslationText(uint32_t translation) {
  // Swaps the halves so that the language comes first. For example, a stored 0x04B00409 becomes
  // 0x040904B0, matching the string table's key.
  return CPeParser::Hex32((translation & 0xFFFF) << 16 | translation >> 16);
}
