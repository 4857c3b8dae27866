/*
 * Writes the resource tree as JSON. TreeWriter walks the nodes that WalkResources gathered, from
 * types down to languages, and writes each node as an object with its children in a table the
 * output bound can cut. While writing, it queues the data leaves whose type it can decode. After
 * the tree, Details decodes those leaves in tree order and writes one table per kind of content.
 * leafCount and complete close the object.
 */
#include "ResourceJson.h"

#include <vector>

#include "JsonFields.h"
#include "JsonWriter.h"
#include "format/PeParser.h"
#include "walk/AcceleratorTable.h"
#include "walk/DialogTemplate.h"
#include "walk/ManifestText.h"
#include "walk/MenuTemplate.h"
#include "walk/MessageTable.h"
#include "walk/ResourceWalk.h"
#include "walk/StringTable.h"
#include "walk/VersionInfo.h"

namespace {

// The seven types whose leaves Details decodes. Leaves of any other type are only placed in the
// tree.
bool HasDetails(uint32_t type) {
  return type == RT_VERSION || type == RT_MANIFEST || type == RT_MENU || type == RT_DIALOG || type == RT_STRING ||
         type == RT_ACCELERATOR || type == RT_MESSAGETABLE;
}

// A name or ordinal field: the ordinal as a number, a name as a string.
void NameOrOrdinalJson(JsonWriter& w, const NameOrOrdinal& v) {
  v.isOrdinal ? w.Number(v.ordinal) : w.String(v.text);
}

// Any kind not named here, whatever its value, is written as "outside".
const char* KindName(ResourceNode::Kind kind) {
  switch (kind) {
    case ResourceNode::kDirectory:
      return "directory";
    case ResourceNode::kData:
      return "data";
    case ResourceNode::kRepeated:
      return "repeated";
    case ResourceNode::kTooDeep:
      return "tooDeep";
    default:
      return "outside";
  }
}

// Holds references to the writer, parser and tree, which must outlive it. Node fills m_leaves and
// m_details as it writes the tree, and Details reads them, so the tree must be written first;
// Write does both, once.
class TreeWriter {
 public:
  TreeWriter(JsonWriter& w, const CPeParser& parser, const ResourceTree& tree) : m_w(w), m_parser(parser), m_tree(tree) {}

  void Write() {
    const IMAGE_RESOURCE_DIRECTORY& root = m_tree.root;
    m_w.BeginObject()
        .Field("rva", m_tree.rootRva)
        .Field("fileOffset", m_tree.rootOffset)
        .Field("Characteristics", root.Characteristics)
        .Field("TimeDateStamp", root.TimeDateStamp)
        .Field("MajorVersion", root.MajorVersion)
        .Field("MinorVersion", root.MinorVersion)
        .Field("NumberOfNamedEntries", root.NumberOfNamedEntries)
        .Field("NumberOfIdEntries", root.NumberOfIdEntries);
    m_w.BeginTable("types");
    // The first typeCount nodes are the types. Row is asked before each one, so a cut type table
    // stops both further types and their subtrees.
    for (size_t i = 0; i < m_tree.typeCount && m_w.Row(); ++i) Node(i);
    // m_tree.bound, passed as walkCut, gives "typesCut" even when the output never reached its
    // bound.
    m_w.EndTable(m_tree.bound);
    const size_t omitted = Details();
    m_w.Field("leafCount", m_leaves);
    // complete is true only when the walk was not cut and no leaf's contents were left out for the
    // budget. Rows cut by the output bound do not change it.
    m_w.Key("complete").Bool(!m_tree.cut && omitted == 0);
    m_w.EndObject();
  }

 private:
  // One node and the nodes below it (three levels at most).
  void Node(size_t index) {
    const ResourceNode& n = m_tree.nodes[index];
    m_w.BeginObject();
    // id and name are both always present, one of them null.
    if (n.id.named)
      m_w.Key("id").Null().Field("name", n.id.name);
    else
      m_w.Field("id", n.id.id).Key("name").Null();
    if (n.level == 1) {
      // Only numbered types at the top level can have a standard type name; named ones get null.
      const ResourceType* t = n.id.named ? nullptr : StandardResourceType(n.id.id);
      m_w.Key("typeName");
      t ? m_w.String(t->code) : m_w.Null();
    }
    m_w.Field("kind", KindName(n.kind));
    m_w.Key("data");
    if (n.kind == ResourceNode::kData) {
      const ResourceDataEntry& d = n.data;
      m_w.BeginObject()
          .Field("OffsetToData", d.rva)
          .Field("Size", d.size)
          .Field("CodePage", d.codePage)
          .Field("Reserved", d.reserved)
          .Key("fileOffset")
          .Number(d.fileOffset)
          .EndObject();
      // Only leaves actually written are counted and queued, so those past an output cut appear
      // neither in leafCount nor in the details.
      ++m_leaves;
      const uint32_t type = m_tree.TypeIdOf(index);
      if (HasDetails(type)) m_details.push_back(index);
    } else {
      m_w.Null();
    }
    // Levels 1 and 2 carry a child table: names below a type, languages below a name. A node at
    // those levels that is not a directory gets null for it, and level 3 has no such key.
    if (n.level < 3) {
      const char* key = n.level == 1 ? "names" : "languages";
      if (n.kind == ResourceNode::kDirectory) {
        m_w.BeginTable(key);
        // A directory's children are the childCount nodes starting at firstChild.
        for (uint32_t k = 0; k < n.childCount && m_w.Row(); ++k) Node(n.firstChild + k);
        m_w.EndTable();
      } else {
        m_w.Key(key).Null();
      }
    }
    m_w.EndObject();
  }

  // The version records, manifest texts and decoded templates of the leaves
  // met, in tree order, each list in an array of its own.
  // Their data together is read up to as many bytes as the file holds: many
  // leaves sharing one large data entry cannot make the output grow with the
  // square of the file. Returns how many were left out for that.
  size_t Details() {
    // For example, a 1048576-byte file whose 100 leaves share one 614400-byte entry decodes the
    // first leaf, leaving 434176, and omits the other 99, each larger than what remains.
    uint64_t budget = m_parser.Bytes().size();
    size_t omitted = 0;
    std::vector<std::pair<size_t, VersionInfo>> versions;
    std::vector<std::pair<size_t, std::string>> manifests;
    std::vector<std::pair<size_t, StringTableBlock>> strings;
    std::vector<std::pair<size_t, Menu>> menus;
    std::vector<std::pair<size_t, Dialog>> dialogs;
    std::vector<std::pair<size_t, AcceleratorTable>> accelerators;
    std::vector<std::pair<size_t, MessageTable>> messages;
    for (const size_t index : m_details) {
      const ResourceDataEntry& d = m_tree.nodes[index].data;
      const std::span<const uint8_t> bytes = ResourceBytes(m_parser, d);
      // A leaf that is too large is skipped, not the rest: a smaller leaf after it can still fit.
      if (bytes.size() > budget) {
        ++omitted;
        continue;
      }
      budget -= bytes.size();
      // The one detailed type not in this switch is RT_VERSION. It reaches the version parse below
      // through default, and is kept only when ParseVersionInfo reports it present.
      switch (m_tree.TypeIdOf(index)) {
        case RT_MANIFEST:
          manifests.emplace_back(index, ManifestText(bytes));
          continue;
        case RT_STRING:
          strings.emplace_back(index, ParseStringTable(bytes, BlockId(index)));
          continue;
        case RT_MENU:
          menus.emplace_back(index, ParseMenu(bytes));
          continue;
        case RT_DIALOG:
          dialogs.emplace_back(index, ParseDialog(bytes));
          continue;
        case RT_ACCELERATOR:
          accelerators.emplace_back(index, ParseAccelerators(bytes));
          continue;
        case RT_MESSAGETABLE:
          messages.emplace_back(index, ParseMessageTable(bytes));
          continue;
        default:
          break;
      }
      if (VersionInfo info = ParseVersionInfo(bytes); info.present) {
        versions.emplace_back(index, std::move(info));
      }
    }
    // Everything is decoded before any of it is written, and each list then goes in its own table.
    // These loops have no break, so Row is still asked for every entry, but once a table is cut it
    // keeps refusing.
    m_w.BeginTable("versionInfo");
    for (const auto& [index, info] : versions)
      if (m_w.Row()) Version(index, info);
    m_w.EndTable().BeginTable("manifests");
    for (const auto& [index, text] : manifests)
      if (m_w.Row()) m_w.BeginObject().Field("resource", ResourcePath(m_tree, index)).Field("text", text).EndObject();
    m_w.EndTable().BeginTable("stringTables");
    for (const auto& [index, block] : strings)
      if (m_w.Row()) StringTableJson(index, block);
    m_w.EndTable().BeginTable("menus");
    for (const auto& [index, menu] : menus)
      if (m_w.Row()) MenuJson(index, menu);
    m_w.EndTable().BeginTable("dialogs");
    for (const auto& [index, dialog] : dialogs)
      if (m_w.Row()) DialogJson(index, dialog);
    m_w.EndTable().BeginTable("accelerators");
    for (const auto& [index, table] : accelerators)
      if (m_w.Row()) AcceleratorsJson(index, table);
    m_w.EndTable().BeginTable("messageTables");
    for (const auto& [index, table] : messages)
      if (m_w.Row()) MessageTableJson(index, table);
    m_w.EndTable();
    return omitted;
  }

  // A string table block's number: the name above its language.
  uint32_t BlockId(size_t index) const {
    const ResourceNode& n = m_tree.nodes[index];
    const ResourceId& id = n.level == 3 && n.parent >= 0 ? m_tree.nodes[static_cast<size_t>(n.parent)].id : n.id;
    return id.named ? 0 : id.id;
  }

  // Opens the object shared by every decoded form, with its resource path and the reason its
  // decoding ended. The caller closes it.
  void Begin(size_t index, ResourceFormEnd end) {
    m_w.BeginObject().Field("resource", ResourcePath(m_tree, index));
    m_w.Field("end", JsonEnumName(ResourceFormEndText(end)));
  }

  void StringTableJson(size_t index, const StringTableBlock& block) {
    Begin(index, block.end);
    m_w.BeginTable("strings");
    for (const StringTableString& s : block.strings) {
      if (!m_w.Row()) break;
      m_w.BeginObject().Field("id", s.id).Field("text", s.text).EndObject();
    }
    m_w.EndTable().EndObject();
  }

  void MenuJson(size_t index, const Menu& menu) {
    Begin(index, menu.end);
    m_w.Key("extended").Bool(menu.extended).Field("helpId", menu.helpId).BeginTable("items");
    for (const MenuItem& item : menu.items) {
      if (!m_w.Row()) break;
      m_w.BeginObject()
          .Field("depth", item.depth)
          .Field("text", item.text)
          .Field("id", item.id)
          .Key("popup")
          .Bool(item.popup)
          .Key("separator")
          .Bool(item.separator)
          .Field("flags", item.flags)
          .Field("state", item.state)
          .Field("helpId", item.helpId)
          .EndObject();
    }
    m_w.EndTable().EndObject();
  }

  // Coordinates and sizes are signed 16-bit values, written with their sign.
  void Rect(int16_t x, int16_t y, int16_t cx, int16_t cy) {
    m_w.Key("x").Signed(x).Key("y").Signed(y).Key("cx").Signed(cx).Key("cy").Signed(cy);
  }

  void DialogJson(size_t index, const Dialog& d) {
    Begin(index, d.end);
    m_w.Key("extended").Bool(d.extended).Field("helpId", d.helpId).Field("style", d.style).Field("exStyle", d.exStyle);
    Rect(d.x, d.y, d.cx, d.cy);
    m_w.Key("menu");
    NameOrOrdinalJson(m_w, d.menu);
    m_w.Key("windowClass");
    NameOrOrdinalJson(m_w, d.windowClass);
    m_w.Field("title", d.title).Key("font");
    // A dialog without font data gets font null.
    if (d.font) {
      m_w.BeginObject()
          .Field("pointSize", d.font->pointSize)
          .Field("weight", d.font->weight)
          .Key("italic")
          .Bool(d.font->italic)
          .Field("charset", d.font->charset)
          .Field("typeface", d.font->typeface)
          .EndObject();
    } else {
      m_w.Null();
    }
    m_w.Field("controlCount", d.controlCount).BeginTable("controls");
    for (const DialogControl& k : d.controls) {
      if (!m_w.Row()) break;
      m_w.BeginObject().Field("class", ControlClassText(k.windowClass)).Key("text");
      NameOrOrdinalJson(m_w, k.text);
      m_w.Field("id", k.id);
      Rect(k.x, k.y, k.cx, k.cy);
      m_w.Field("style", k.style).Field("exStyle", k.exStyle).Field("helpId", k.helpId).EndObject();
    }
    m_w.EndTable().EndObject();
  }

  void AcceleratorsJson(size_t index, const AcceleratorTable& table) {
    Begin(index, table.end);
    m_w.BeginTable("entries");
    for (const Accelerator& a : table.entries) {
      if (!m_w.Row()) break;
      m_w.BeginObject()
          .Field("flags", a.flags)
          .Field("key", a.key)
          .Field("id", a.id)
          .Field("keys", AcceleratorKeyText(a))
          .EndObject();
    }
    m_w.EndTable().EndObject();
  }

  void MessageTableJson(size_t index, const MessageTable& table) {
    Begin(index, table.end);
    m_w.BeginTable("messages");
    for (const MessageTableEntry& m : table.messages) {
      if (!m_w.Row()) break;
      m_w.BeginObject().Field("id", m.id).Key("unicode").Bool(m.unicode).Field("text", m.text).EndObject();
    }
    m_w.EndTable().EndObject();
  }

  // fixedFileInfo is null when the record has none. Its version numbers appear both raw and as
  // text.
  void Version(size_t index, const VersionInfo& info) {
    m_w.BeginObject().Field("resource", ResourcePath(m_tree, index));
    m_w.Key("fixedFileInfo");
    if (info.fixed) {
      const VS_FIXEDFILEINFO& f = *info.fixed;
      m_w.BeginObject()
          .Field("dwSignature", f.dwSignature)
          .Field("dwStrucVersion", f.dwStrucVersion)
          .Field("dwFileVersionMS", f.dwFileVersionMS)
          .Field("dwFileVersionLS", f.dwFileVersionLS)
          .Field("dwProductVersionMS", f.dwProductVersionMS)
          .Field("dwProductVersionLS", f.dwProductVersionLS)
          .Field("dwFileFlagsMask", f.dwFileFlagsMask)
          .Field("dwFileFlags", f.dwFileFlags)
          .Field("dwFileOS", f.dwFileOS)
          .Field("dwFileType", f.dwFileType)
          .Field("dwFileSubtype", f.dwFileSubtype)
          .Field("dwFileDateMS", f.dwFileDateMS)
          .Field("dwFileDateLS", f.dwFileDateLS)
          .Field("fileVersion", VersionNumberText(f.dwFileVersionMS, f.dwFileVersionLS))
          .Field("productVersion", VersionNumberText(f.dwProductVersionMS, f.dwProductVersionLS))
          .EndObject();
    } else {
      m_w.Null();
    }
    m_w.BeginTable("stringFileInfo");
    for (const VersionStringTable& t : info.tables) {
      if (!m_w.Row()) break;
      // Each string table has its own "strings" table, cut separately from the outer
      // "stringFileInfo".
      m_w.BeginObject().Field("key", t.key).BeginTable("strings");
      for (const VersionString& s : t.strings) {
        if (!m_w.Row()) break;
        m_w.BeginObject().Field("key", s.key).Field("value", s.value).EndObject();
      }
      m_w.EndTable().EndObject();
    }
    m_w.EndTable().BeginTable("translations");
    for (const uint32_t t : info.translations) {
      if (!m_w.Row()) break;
      // The low 16 bits are the language and the high 16 the code page: 0x04B00409 gives language
      // 1033 and codePage 1200.
      m_w.BeginObject().Field("language", t & 0xFFFF).Field("codePage", t >> 16).EndObject();
    }
    m_w.EndTable();
    m_w.EndObject();
  }

  JsonWriter& m_w;
  const CPeParser& m_parser;
  const ResourceTree& m_tree;
  // Data leaves written, reported as leafCount.
  uint64_t m_leaves = 0;
  std::vector<size_t> m_details;  // leaves whose contents are decoded, in tree order
};

}  // namespace

// An image without a resource tree gets null.
void WriteResourcesJson(JsonWriter& w, const CPeParser& parser) {
  const ResourceTree tree = WalkResources(parser);
  if (!tree.present) {
    w.Null();
    return;
  }
  TreeWriter(w, parser, tree).Write();
}
