// The resource directory walk: the tree, its labels and paths, the look-ups,
// the data entry rows, and the hostile shapes that must neither loop, nor
// grow faster than the file, nor read outside it.
#include <gtest/gtest.h>

#include "PeBuilder.h"
#include "format/PeParser.h"
#include "text/ResourceText.h"
#include "walk/ResourceWalk.h"
#include "text/TableText.h"

namespace {

struct Image {
  explicit Image(const PeSpec& spec) : bytes(BuildPe(spec)), kind(spec.kind) { Attach(); }
  void Attach() { parser.Attach(kind, bytes.data(), bytes.size()); }
  ResourceTree Walk() { return WalkResources(parser); }
  std::vector<uint8_t> bytes;
  int kind;
  CPeParser parser;
};

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Named and numbered types, names and languages.
PeSpec MixedTreeSpec(int kind) {
  PeSpec spec = ResourceRelocSpec(kind);
  spec.relocSection = -1;
  spec.resources = {
      {{RT_ICON, {}}, {1, {}}, 1033, Bytes("icon-one"), 0},
      {{RT_ICON, {}}, {2, {}}, 1033, Bytes("icon-two"), 0},
      {{RT_GROUP_ICON, {}}, {0, u"MAINICON"}, 1033, Bytes("group"), 0},
      {{RT_VERSION, {}}, {1, {}}, 1033, Bytes("version"), 1200},
      {{RT_MANIFEST, {}}, {1, {}}, 1033, Bytes("<assembly/>"), 0},
      {{0, u"MYDATA"}, {0, u"配置"}, 2052, Bytes("abc"), 936},
      {{0, u"MYDATA"}, {7, {}}, 0, Bytes("seven"), 0},
      {{0, u"A,B|C"}, {1, {}}, 0, Bytes("x"), 0},
  };
  return spec;
}

std::string DataOf(Image& img, const ResourceNode& n) {
  const auto b = ResourceBytes(img.parser, n.data);
  return {b.begin(), b.end()};
}

// The node whose path is `path`, which must exist.
const ResourceNode& Node(const ResourceTree& tree, std::string_view path) {
  for (size_t i = 0; i < tree.nodes.size(); ++i)
    if (ResourcePath(tree, i) == path) return tree.nodes[i];
  ADD_FAILURE() << "no node " << path;
  return tree.nodes.at(0);
}

class ResourceTreeTest : public ::testing::TestWithParam<int> {};

}  // namespace

TEST_P(ResourceTreeTest, NamedAndNumberedEntriesWithTheirLabelsPathsAndData) {
  Image img(MixedTreeSpec(GetParam()));
  const ResourceTree tree = img.Walk();
  ASSERT_TRUE(tree.present);
  EXPECT_EQ(tree.rootRva, 0x4000u);
  EXPECT_EQ(tree.rootOffset, 0xA00u);
  EXPECT_FALSE(tree.cut);

  // Named types first, in the order of their names, then the ids.
  std::vector<std::string> labels;
  for (size_t i = 0; i < tree.typeCount; ++i) labels.push_back(ResourceLabel(tree, i));
  EXPECT_EQ(labels, (std::vector<std::string>{"A,B|C", "MYDATA", "图标 / Icon", "图标组 / Group Icon",
                                              "版本 / Version", "清单 / Manifest"}));

  const ResourceNode& named = Node(tree, "MYDATA/配置/2052");
  EXPECT_EQ(named.kind, ResourceNode::kData);
  EXPECT_EQ(named.level, 3);
  EXPECT_EQ(named.data.size, 3u);
  EXPECT_EQ(named.data.codePage, 936u);
  EXPECT_EQ(named.data.fileOffset, named.data.rva - 0x4000u + 0xA00u);
  EXPECT_EQ(DataOf(img, named), "abc");
  const ResourceNode& nameNode = tree.nodes[static_cast<size_t>(named.parent)];
  EXPECT_TRUE(nameNode.id.named);
  EXPECT_EQ(nameNode.id.name, "配置");
  EXPECT_EQ(ResourceLabel(tree, static_cast<size_t>(named.parent)), "配置");
  EXPECT_EQ(DataOf(img, Node(tree, "MYDATA/7/0")), "seven");
  EXPECT_EQ(DataOf(img, Node(tree, "ICON/2/1033")), "icon-two");
  EXPECT_EQ(DataOf(img, Node(tree, "MANIFEST/1/1033")), "<assembly/>");

  // The children of a directory are contiguous and point back to it.
  for (size_t i = 0; i < tree.nodes.size(); ++i)
    for (const ResourceNode& c : tree.Children(i)) EXPECT_EQ(c.parent, static_cast<int32_t>(i));
}

TEST_P(ResourceTreeTest, PathsFindTheirLeaves) {
  Image img(MixedTreeSpec(GetParam()));
  const ResourceTree tree = img.Walk();
  const struct {
    const char* path;
    const char* found;  // the path of the leaf found, or null
  } cases[] = {
      {"VERSION/1/1033", "VERSION/1/1033"},
      {"16/1/1033", "VERSION/1/1033"},
      {"rt_version", "VERSION/1/1033"},  // a directory gives its first leaf
      {"Version/1", "VERSION/1/1033"},
      {"group icon/mainicon", "GROUP_ICON/MAINICON/1033"},
      {"GROUP_ICON/MAINICON/1033", "GROUP_ICON/MAINICON/1033"},
      {"MYDATA/配置", "MYDATA/配置/2052"},
      {"mydata/7/0", "MYDATA/7/0"},
      {"ICON/2", "ICON/2/1033"},
      {"ICON/3", nullptr},
      {"VERSION/1/2052", nullptr},
      {"VERSION/1/1033/0", nullptr},
      {"BITMAP", nullptr},
      {"MYDATA/0x7", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto found = FindResource(tree, c.path);
    if (c.found == nullptr) {
      EXPECT_FALSE(found);
    } else {
      ASSERT_TRUE(found);
      EXPECT_EQ(ResourcePath(tree, *found), c.found);
    }
  }
}

TEST_P(ResourceTreeTest, DataRowsOfALeafAndOfADirectory) {
  Image img(MixedTreeSpec(GetParam()));
  const ResourceTree tree = img.Walk();
  const size_t version = *FindResource(tree, "VERSION");
  const ResourceNode& v = tree.nodes[version];
  EXPECT_EQ(ResourceDataText(tree, version), "VERSION/1/1033," + CPeParser::Hex32(v.data.rva) + ",00000007,000004B0," +
                                                  CPeParser::Hex32(static_cast<uint32_t>(*v.data.fileOffset)) + "|");

  // Every leaf below the type, in order; a name with separators stays whole.
  const auto rows = ParseTable(ResourceDataText(tree, 1));  // MYDATA
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "MYDATA/配置/2052");
  EXPECT_EQ(rows[1][0], "MYDATA/7/0");
  EXPECT_EQ(rows[1][2], "00000005");
  EXPECT_EQ(ParseTable(ResourceDataText(tree, 0))[0][0], "A,B|C/1/0");

  // The dump of a leaf is the hex dump of its bytes.
  EXPECT_EQ(ResourceDumpText(img.parser, v.data),
            img.parser.HexDumpText(img.bytes.data() + *v.data.fileOffset, v.data.size));
}

INSTANTIATE_TEST_SUITE_P(Kinds, ResourceTreeTest, ::testing::Values(PE_32, PE_64),
                         [](const auto& p) { return p.param == PE_32 ? "Pe32" : "Pe64"; });

TEST(ResourceWalk, NoTreeWithoutAPlacedRoot) {
  PeSpec spec = ThreeSectionSpec();
  Image none(spec);
  EXPECT_FALSE(none.Walk().present);
  spec.directories[2] = {0x9000, 0x100};  // in no section
  EXPECT_FALSE(Image(spec).Walk().present);
  // The root's 16 bytes run past the raw data of .data into its virtual tail:
  // zeros, an empty root.
  spec.directories[2] = {0x31F8, 0x100};
  const ResourceTree tail = Image(spec).Walk();
  EXPECT_TRUE(tail.present);
  EXPECT_EQ(tail.typeCount, 0u);
  // The file ends before the raw data does: the root is not in the file.
  spec.fileSize = 0x9FC;
  EXPECT_FALSE(Image(spec).Walk().present);
}

// Each case changes one entry of the mixed tree and walks it again.
TEST(ResourceWalk, HostileEntriesAreBoundedAndShowWhatCannotBePlacedAsAbsent) {
  Image img(MixedTreeSpec(PE_32));
  const ResourceTree good = img.Walk();
  const ResourceNode version = Node(good, "VERSION/1/1033");
  const ResourceNode versionName = good.nodes[static_cast<size_t>(version.parent)];
  const ResourceNode manifest = Node(good, "MANIFEST/1/1033");
  const ResourceNode mydata = good.nodes[1];
  const std::vector<uint8_t> original = img.bytes;

  const auto rewalk = [&](auto&& patch) {
    img.bytes = original;
    patch(img.bytes);
    img.Attach();
    return img.Walk();
  };
  const uint32_t kDir = IMAGE_RESOURCE_DATA_IS_DIRECTORY;

  // An entry pointing back up to the root: shown once, not walked again.
  ResourceTree t = rewalk([&](auto& b) { Put32(b, versionName.entryOffset + 4, kDir | 0); });
  EXPECT_EQ(Node(t, "VERSION/1").kind, ResourceNode::kRepeated);
  EXPECT_EQ(t.nodes.size(), good.nodes.size() - 1);

  // A language entry pointing to a directory: a level too deep.
  t = rewalk([&](auto& b) { Put32(b, manifest.entryOffset + 4, kDir | 0x10); });
  EXPECT_EQ(Node(t, "MANIFEST/1/1033").kind, ResourceNode::kTooDeep);

  // A name outside the file, a directory outside, a data entry outside.
  t = rewalk([&](auto& b) {
    Put32(b, mydata.entryOffset, IMAGE_RESOURCE_NAME_IS_STRING | 0x7FFFFFF0);
    Put32(b, versionName.entryOffset + 4, kDir | 0x7FFFFFF0);
    Put32(b, manifest.entryOffset + 4, 0x00FFFFF0);
  });
  EXPECT_TRUE(t.nodes[1].id.named);
  EXPECT_EQ(t.nodes[1].id.name, "");
  EXPECT_EQ(Node(t, "VERSION/1").kind, ResourceNode::kOutside);
  EXPECT_EQ(Node(t, "VERSION/1").targetOffset, 0u);
  EXPECT_EQ(Node(t, "MANIFEST/1/1033").kind, ResourceNode::kOutside);
  EXPECT_EQ(ParseTable(ResourceDataText(t, 1)).at(1).at(0), "/7/0");
  const auto manifestRows = ParseTable(ResourceDataText(t, 5));
  EXPECT_EQ(manifestRows, (std::vector<std::vector<std::string>>{{"MANIFEST/1/1033", "", "", "", ""}}));

  // Data whose RVA is in no section, and data running past the end of the file.
  t = rewalk([&](auto& b) {
    Put32(b, version.targetOffset, 0x00F00000);
    Put32(b, manifest.targetOffset + 4, 0xFFFFFFF0);
  });
  const ResourceNode& unplaced = Node(t, "VERSION/1/1033");
  EXPECT_FALSE(unplaced.data.fileOffset.has_value());
  EXPECT_TRUE(ResourceBytes(img.parser, unplaced.data).empty());
  EXPECT_EQ(ResourceDumpText(img.parser, unplaced.data), "");
  EXPECT_EQ(ParseTable(ResourceDataText(t, *FindResource(t, "VERSION"))).at(0).at(4), "");
  const ResourceNode& long_ = Node(t, "MANIFEST/1/1033");
  EXPECT_EQ(ResourceBytes(img.parser, long_.data).size(), img.bytes.size() - *long_.data.fileOffset);

  // A count far larger than the directory: the entries run on through the
  // image (zeros past the raw data) and stop where the image ends, within the
  // walk's budget of one node per 8 bytes of the file.
  t = rewalk([&](auto& b) { Put16(b, good.rootOffset + 14, 0xFFFF); });
  EXPECT_LE(t.typeCount, img.bytes.size() / 8 + 16);
  EXPECT_GT(t.typeCount, good.typeCount);
}

// A directory region where every 8-byte slot is an entry pointing to another
// directory somewhere in the region: every directory there overlaps the
// others and declares more than 32,768 entries. Walked naively, the tree
// would grow with the square of the file; the walk keeps one node per 8 bytes.
TEST(ResourceWalk, OverlappingDirectoriesKeepTheTreeLinearInTheFile) {
  PeSpec spec = ResourceRelocSpec();
  spec.relocSection = -1;
  spec.directories[2] = {0x4000, 0x1000};
  spec.patch = [](std::vector<uint8_t>& b) {
    for (uint32_t k = 0; k < 0x1000 / 8; ++k) {
      Put32(b, 0xA00 + 8 * k, k);
      Put32(b, 0xA00 + 8 * k + 4, IMAGE_RESOURCE_DATA_IS_DIRECTORY | ((k * 8 * 7 + 8) % 0x1000));
    }
  };
  Image img(spec);
  const ResourceTree tree = img.Walk();
  ASSERT_TRUE(tree.present);
  EXPECT_TRUE(tree.cut);
  EXPECT_LE(tree.nodes.size(), img.bytes.size() / 8 + 16);
}

// Many entries naming one long string: the names together stay within the
// size of the file, plus a short cut of each name past that.
TEST(ResourceWalk, ManyEntriesNamingOneLongStringStayLinear) {
  PeSpec spec = ResourceRelocSpec(PE_32, 0x20000);
  spec.relocSection = -1;
  const std::u16string longName(4000, u'x');
  spec.resources.push_back({{0, longName}, {1, {}}, 0, {}, 0});
  for (uint32_t i = 2; i < 1000; ++i) spec.resources.push_back({{10, {}}, {i, {}}, 0, {}, 0});
  Image img(spec);
  ResourceTree tree = img.Walk();
  const uint32_t nameField = tree.nodes[0].id.id;
  // Every name entry of the second type now names the type's long string.
  const size_t rcdata = 1;
  for (const ResourceNode& n : tree.Children(rcdata)) Put32(img.bytes, n.entryOffset, nameField);
  tree = img.Walk();
  uint64_t total = 0;
  size_t named = 0;
  for (const ResourceNode& n : tree.nodes) {
    total += n.id.name.size();
    named += n.id.named;
  }
  EXPECT_EQ(named, 999u);
  EXPECT_LE(total, img.bytes.size() / 2 + named * 256);
  EXPECT_EQ(tree.nodes[0].id.name.size(), 4000u);
}

// A long name above many leaves would be repeated in every leaf's path: it
// is cut there with a mark, so that all the paths of a tree stay linear in
// the file. A long name above a few leaves, and every node's own name, stay
// whole.
TEST(ResourceWalk, PathsOfAllLeavesStayLinearInTheFile) {
  PeSpec spec = ResourceRelocSpec(PE_32, 0x40000);
  spec.relocSection = -1;
  const std::u16string manyName(8000, u'x');
  const std::u16string fewName(300, u'y');
  for (uint32_t i = 1; i <= 3000; ++i) spec.resources.push_back({{0, manyName}, {i, {}}, 1033, {1}, 0});
  for (uint32_t i = 1; i <= 3; ++i) spec.resources.push_back({{0, fewName}, {i, {}}, 1033, {1}, 0});
  Image img(spec);
  const ResourceTree tree = img.Walk();
  ASSERT_FALSE(tree.cut);
  uint64_t total = 0;
  size_t cutPaths = 0, wholePaths = 0;
  for (size_t i = 0; i < tree.nodes.size(); ++i) {
    const std::string path = ResourcePath(tree, i);
    total += path.size();
    if (tree.nodes[i].level != 3) continue;
    const std::string& type = tree.nodes[tree.TypeIndexOf(i)].id.name;
    if (type == std::string(8000, 'x')) {
      EXPECT_EQ(path.substr(0, 64 + 4), std::string(64, 'x') + "…/") << "cut, with its mark";
      ++cutPaths;
    } else if (type == std::string(300, 'y')) {
      EXPECT_EQ(path.substr(0, 301), std::string(300, 'y') + "/") << "whole above three leaves";
      ++wholePaths;
    }
  }
  EXPECT_EQ(cutPaths, 3000u);
  EXPECT_EQ(wholePaths, 3u);
  EXPECT_LE(total, 8 * img.bytes.size());
  // The node's own path holds its whole name.
  for (const ResourceNode& type : tree.Types()) {
    const size_t index = static_cast<size_t>(&type - tree.nodes.data());
    EXPECT_EQ(ResourcePath(tree, index), type.id.name);
  }
}
