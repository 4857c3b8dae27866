// The exports page: the nine directory fields and the named exports; a file
// without exports empties both, a load that is not a PE image empties only
// the list.
#include "PageTestSupport.h"

namespace {

constexpr int kFields[] = {IDC_EXPORT_CHARACTERISTICS, IDC_EXPORT_TIME_DATE_STAMP, IDC_EXPORT_NAME,
                           IDC_EXPORT_BASE,            IDC_EXPORT_FUNCTION_COUNT,  IDC_EXPORT_NAME_COUNT,
                           IDC_EXPORT_FUNCTIONS,       IDC_EXPORT_NAMES,           IDC_EXPORT_NAME_ORDINALS};

class ExportPageTest : public PageTest {
 protected:
  CExportPage& page() { return dlg.m_exportPage; }
  std::vector<std::string> Fields() {
    std::vector<std::string> v;
    for (int id : kFields) v.push_back(page().GetDlgItemText(id));
    return v;
  }
};

TEST_F(ExportPageTest, ShowsTheDirectoryFieldsAndTheNamesInOrdinalOrder) {
  EXPECT_EQ(ColumnTitles(page().m_list), (std::vector<std::string>{"Ordinal", "RAV", "Function Name"}));
  EXPECT_EQ(page().m_list.GetExtendedStyle(), LVS_EX_FULLROWSELECT);
  for (int kind : {PE_32, PE_64}) {
    Load(dir.Write("a.dll", BuildPe(ImportExportSpec(kind))));
    EXPECT_EQ(Fields(), (std::vector<std::string>{"00000000", "00000000", "0000305B", "00000001", "00000003",
                                                  "00000002", "00003028", "00003040", "00003048"}))
        << kind;
    const Rows rows = ListRows(page().m_list);
    ASSERT_EQ(rows.size(), 2u) << kind;
    EXPECT_EQ(rows[0][0], "00000001");
    EXPECT_EQ(rows[0][2], "Beta");
    EXPECT_EQ(rows[1][0], "00000003");
    EXPECT_EQ(rows[1][2], "Alpha");
  }
}

TEST_F(ExportPageTest, ExportsByOrdinalOnlyFillTheFieldsAndLeaveTheListEmpty) {
  PeSpec spec = ThreeSectionSpec(PE_32);
  spec.exports = ExportSpec{};
  spec.exports->numberOfFunctions = 4;
  spec.exports->base = 0x10;
  spec.exportSection = 2;
  Load(dir.Write("a.dll", BuildPe(spec)));
  EXPECT_EQ(page().GetDlgItemText(IDC_EXPORT_BASE), "00000010");
  EXPECT_EQ(page().GetDlgItemText(IDC_EXPORT_FUNCTION_COUNT), "00000004");
  EXPECT_EQ(page().GetDlgItemText(IDC_EXPORT_NAME_COUNT), "00000000");
  EXPECT_EQ(page().m_list.GetItemCount(), 0);
}

TEST_F(ExportPageTest, FileWithoutExportsEmptiesBothAndOtherKindsOnlyTheList) {
  const std::string dll = dir.Write("a.dll", BuildPe(ImportExportSpec(PE_32)));
  Load(dll);
  Load(dir.Write("b.exe", BuildPe(ThreeSectionSpec(PE_32))));
  EXPECT_EQ(Fields(), std::vector<std::string>(9));
  EXPECT_EQ(page().m_list.GetItemCount(), 0);

  Load(dll);
  const std::vector<std::string> fields = Fields();
  PeSpec dos;
  dos.kind = PE_DOS;
  for (const std::string& other : {dir.Write("c.com", BuildPe(dos)), dir.Write("d.txt", {'x', 'y'})}) {
    Load(dll);
    Load(other);
    EXPECT_EQ(Fields(), fields) << other;
    EXPECT_EQ(page().m_list.GetItemCount(), 0) << other;
  }
}

}  // namespace
