// quillet-dump --json on the decoded resource templates: string tables,
// menus, dialogs, accelerators and message tables beside the version records,
// valid against the schema, a cut template saying so.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "PeBuilder.h"
#include "ResourceTemplates.h"
#include "RunProgram.h"
#include "SchemaCheck.h"
#include "TempDir.h"

using nlohmann::json;

// Five kinds of template go into one 64-bit image under their standard type numbers: 4 menus, 5
// dialogs, 6 string tables, 9 accelerators and 11 message tables.
TEST(ResourceFormJson, EveryDecodedTemplateBesideTheRecords) {
  PeSpec spec = ResourceRelocSpec(PE_64, 0x2000);
  // A string block holds 16 slots and block 3 covers ids 32 to 47, so slot 4 is id (3 − 1) × 16 +
  // 4 = 36. The empty slots are left out of the JSON, and the one-string block in language 2052
  // gives id 32.
  std::vector<std::u16string> strings(16);
  strings[4] = u"Four";
  std::vector<uint8_t> cutMenu = SampleMenu();
  // Three bytes short, this menu ends inside a template: the dump keeps the 4 items it decoded and
  // marks the menu cut.
  cutMenu.resize(cutMenu.size() - 3);
  spec.resources = {
      {{4, {}}, {1, {}}, 1033, SampleMenu(), 0},
      {{4, {}}, {2, {}}, 1033, SampleMenuEx(), 0},
      {{4, {}}, {3, {}}, 1033, cutMenu, 0},
      {{5, {}}, {0, u"ABOUT"}, 1033, SampleDialogEx(), 0},
      {{6, {}}, {3, {}}, 1033, StringBlockBytes(strings), 0},
      {{6, {}}, {3, {}}, 2052, StringBlockBytes({u"零"}), 0},
      {{9, {}}, {1, {}}, 1033, SampleAccelerators(), 0},
      {{11, {}}, {1, {}}, 1033, SampleMessageTable(), 0},
  };
  TempDir dir;
  const ProgramRun r = RunProgram(QUILLET_DUMP, {"--json", dir.Write("forms.dll", BuildPe(spec))});
  ASSERT_EQ(r.status, 0) << r.err;
  ExpectValidJson(r.out);
  const json res = json::parse(r.out)["resources"];

  EXPECT_EQ(res["stringTables"], json::parse(R"([
      {"resource": "STRING/3/1033", "end": "whole", "strings": [{"id": 36, "text": "Four"}]},
      {"resource": "STRING/3/2052", "end": "whole", "strings": [{"id": 32, "text": "零"}]}])"));

  ASSERT_EQ(res["menus"].size(), 3u);
  EXPECT_EQ(res["menus"][0]["extended"], false);
  EXPECT_EQ(res["menus"][0]["items"][3], json::parse(R"({"depth": 1, "text": "E&xit", "id": 101, "popup": false,
      "separator": false, "flags": 129, "state": 0, "helpId": 0})"));
  EXPECT_EQ(res["menus"][1]["extended"], true);
  EXPECT_EQ(res["menus"][1]["items"][4]["depth"], 2);
  EXPECT_EQ(res["menus"][1]["items"][4]["state"], 8);
  EXPECT_EQ(res["menus"][2]["resource"], "MENU/3/1033");
  EXPECT_EQ(res["menus"][2]["end"], "cut");
  EXPECT_EQ(res["menus"][2]["items"].size(), 4u);

  ASSERT_EQ(res["dialogs"].size(), 1u);
  const json& d = res["dialogs"][0];
  EXPECT_EQ(d["resource"], "DIALOG/ABOUT/1033");
  EXPECT_EQ(d["title"], "Extended");
  EXPECT_EQ(d["menu"], "");
  EXPECT_EQ(d["font"], json::parse(R"({"pointSize": 9, "weight": 700, "italic": true, "charset": 1,
      "typeface": "Segoe UI"})"));
  ASSERT_EQ(d["controls"].size(), 2u);
  EXPECT_EQ(d["controls"][0]["class"], "Button");
  EXPECT_EQ(d["controls"][0]["text"], "Cancel");
  EXPECT_EQ(d["controls"][1]["class"], "Static");
  EXPECT_EQ(d["controls"][1]["text"], 3);  // an icon's ordinal
  EXPECT_EQ(d["controls"][1]["id"], 1010);

  // Flags 29 are 0x1D, the virtual-key, Shift, Ctrl and Alt bits (1 + 4 + 8 + 16), and key 116 is
  // 0x74, the F5 virtual key.
  EXPECT_EQ(res["accelerators"][0]["entries"][1],
            json::parse(R"({"flags": 29, "key": 116, "id": 300, "keys": "Ctrl+Shift+Alt+F5"})"));
  EXPECT_EQ(res["messageTables"][0]["messages"], json::parse(R"([
      {"id": 1, "unicode": true, "text": "Hello, %1."},
      {"id": 2, "unicode": true, "text": "Bye."},
      {"id": 1073741840, "unicode": false, "text": "Ansi text"}])"));
  // complete stays true even with a cut menu: the cut belongs to the one template, not to the
  // resource tree.
  EXPECT_EQ(res["complete"], true);
}
