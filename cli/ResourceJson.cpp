#include "ResourceJson.h"

#include <vector>

#include "JsonWriter.h"
#include "walk/ManifestText.h"
#include "format/PeParser.h"
#include "walk/ResourceWalk.h"
#include "walk/VersionInfo.h"

namespace {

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

class TreeWriter {
 public:
  TreeWriter(JsonWriter& w, CPeParser& parser, const ResourceTree& tree) : m_w(w), m_parser(parser), m_tree(tree) {}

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
    m_w.Key("types").BeginArray();
    for (size_t i = 0; i < m_tree.typeCount; ++i) Node(i);
    m_w.EndArray();
    const size_t omitted = Details();
    m_w.Field("leafCount", m_leaves);
    m_w.Key("complete").Bool(!m_tree.cut && omitted == 0);
    m_w.EndObject();
  }

 private:
  // One node and the nodes below it (three levels at most).
  void Node(size_t index) {
    const ResourceNode& n = m_tree.nodes[index];
    m_w.BeginObject();
    if (n.id.named)
      m_w.Key("id").Null().Field("name", n.id.name);
    else
      m_w.Field("id", n.id.id).Key("name").Null();
    if (n.level == 1) {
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
      ++m_leaves;
      const uint32_t type = m_tree.TypeIdOf(index);
      if (type == RT_VERSION || type == RT_MANIFEST) m_details.push_back(index);
    } else {
      m_w.Null();
    }
    if (n.level < 3) {
      m_w.Key(n.level == 1 ? "names" : "languages");
      if (n.kind == ResourceNode::kDirectory) {
        m_w.BeginArray();
        for (uint32_t k = 0; k < n.childCount; ++k) Node(n.firstChild + k);
        m_w.EndArray();
      } else {
        m_w.Null();
      }
    }
    m_w.EndObject();
  }

  // The version records and manifest texts of the leaves met, in tree order.
  // Their data together is read up to as many bytes as the file holds: many
  // leaves sharing one large data entry cannot make the output grow with the
  // square of the file. Returns how many were left out for that.
  size_t Details() {
    uint64_t budget = m_parser.Bytes().size();
    size_t omitted = 0;
    std::vector<std::pair<size_t, VersionInfo>> versions;
    std::vector<std::pair<size_t, std::string>> manifests;
    for (const size_t index : m_details) {
      const ResourceDataEntry& d = m_tree.nodes[index].data;
      const std::span<const uint8_t> bytes = ResourceBytes(m_parser, d);
      if (bytes.size() > budget) {
        ++omitted;
        continue;
      }
      budget -= bytes.size();
      if (m_tree.TypeIdOf(index) == RT_MANIFEST) {
        manifests.emplace_back(index, ManifestText(bytes));
      } else if (VersionInfo info = ParseVersionInfo(bytes); info.present) {
        versions.emplace_back(index, std::move(info));
      }
    }
    m_w.Key("versionInfo").BeginArray();
    for (const auto& [index, info] : versions) Version(index, info);
    m_w.EndArray();
    m_w.Key("manifests").BeginArray();
    for (const auto& [index, text] : manifests)
      m_w.BeginObject().Field("resource", ResourcePath(m_tree, index)).Field("text", text).EndObject();
    m_w.EndArray();
    return omitted;
  }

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
    m_w.Key("stringFileInfo").BeginArray();
    for (const VersionStringTable& t : info.tables) {
      m_w.BeginObject().Field("key", t.key).Key("strings").BeginArray();
      for (const VersionString& s : t.strings) m_w.BeginObject().Field("key", s.key).Field("value", s.value).EndObject();
      m_w.EndArray().EndObject();
    }
    m_w.EndArray();
    m_w.Key("translations").BeginArray();
    for (const uint32_t t : info.translations)
      m_w.BeginObject().Field("language", t & 0xFFFF).Field("codePage", t >> 16).EndObject();
    m_w.EndArray();
    m_w.EndObject();
  }

  JsonWriter& m_w;
  CPeParser& m_parser;
  const ResourceTree& m_tree;
  uint64_t m_leaves = 0;
  std::vector<size_t> m_details;  // version and manifest leaves, in tree order
};

}  // namespace

void WriteResourcesJson(JsonWriter& w, CPeParser& parser) {
  const ResourceTree tree = WalkResources(parser);
  if (!tree.present) {
    w.Null();
    return;
  }
  TreeWriter(w, parser, tree).Write();
}
