// The exports page: the nine directory fields and every exported function; a file
// without exports empties both, a load that is not a PE image empties only
// the list.
#include "PageTestSupport.h"

namespace {

// The nine directory field ids in the order Fields() reads them; every expected vector of field
// texts below follows this order, so a change here must be matched there.
constexpr int kFields[] = {IDC_EXPORT_CHARACTERISTICS, IDC_EXPORT_TIME_DATE_STAMP, IDC_EXPORT_NAME,
                           IDC_EXPORT_BASE,            IDC_EXPORT_FUNCTION_COUNT,  IDC_EXPORT_NAME_COUNT,
                           IDC_EXPORT_FUNCTIONS,       IDC_EXPORT_NAMES,           IDC_EXPORT_NAME_ORDINALS};

class ExportPageTest : public PageTest {
 protected:
  CExportPage& page() { return dlg.m_exportPage; }
  // Reads the text of each field in kFields order, giving nine strings.
  std::vector<std::string> Fields() {
    std::vector<std::string> v;
    for (int id : kFields) v.push_back(page().GetDlgItemText(id));
    return v;
  }
};

TEST_F(ExportPageTest, ShowsTheDirectoryFieldsAndTheNamesInOrdinalOrder) {
  EXPECT_EQ(ColumnTitles(page().m_list),
            (std::vector<std::string>{"Ordinal", "RAV", "Function Name", "Function RVA", "Forwarder"}));
  EXPECT_EQ(page().m_list.GetExtendedStyle(), LVS_EX_FULLROWSELECT);
  // Both kinds must give the same texts, so PE64 fields also show eight hex digits.
  for (int kind : {PE_32, PE_64}) {
    Load(dir.Write("a.dll", BuildPe(ImportExportSpec(kind))));
    EXPECT_EQ(Fields(), (std::vector<std::string>{"00000000", "00000000", "0000305B", "00000001", "00000003",
                                                  "00000002", "00003028", "00003040", "00003048"}))
        << kind;
    // Ordinal 2 has no name, so its name RVA and name cells are empty while its function RVA still
    // shows.
    EXPECT_EQ(ListRows(page().m_list), (Rows{{"00000001", "00003056", "Beta", "00001000", ""},
                                             {"00000002", "", "", "00001010", ""},
                                             {"00000003", "00003050", "Alpha", "00001020", ""}}))
        << kind;
  }
}

TEST_F(ExportPageTest, OrdinalOnlyExportsAndForwardersHaveRowsOfTheirOwn) {
  for (int kind : {PE_32, PE_64}) {
    Load(dir.Write("every.dll", BuildPe(EveryExportSpec(kind))));
    // Slot 1 is unused (RVA 0) and shows no row.
    EXPECT_EQ(ListRows(page().m_list),
              (Rows{{"00000005", "00003054", "Alpha", "00001000", ""},
                    {"00000007", "", "", "00001020", ""},
                    {"00000008", "0000305A", "Beta", "00001030", ""},
                    {"00000009", "", "", "0000306C", "shcore.CommandLineToArgvW"},
                    {"0000000A", "0000305F", "Fwd", "00003086", "NTDLL.RtlAllocateHeap"}}))
        << kind;
  }
}

TEST_F(ExportPageTest, ExportsByOrdinalOnlyFillTheFieldsAndTheList) {
  PeSpec spec = ThreeSectionSpec(PE_32);
  // An export directory with only the function count and base set, so it has no names and every
  // row is ordinal-only.
  spec.exports = ExportSpec{};
  spec.exports->numberOfFunctions = 4;
  spec.exports->base = 0x10;
  spec.exportSection = 2;
  Load(dir.Write("a.dll", BuildPe(spec)));
  EXPECT_EQ(page().GetDlgItemText(IDC_EXPORT_BASE), "00000010");
  EXPECT_EQ(page().GetDlgItemText(IDC_EXPORT_FUNCTION_COUNT), "00000004");
  EXPECT_EQ(page().GetDlgItemText(IDC_EXPORT_NAME_COUNT), "00000000");
  // Ordinals count up from the base: 0x10 plus slots 0 to 3 gives 00000010 to 00000013.
  EXPECT_EQ(ListRows(page().m_list), (Rows{{"00000010", "", "", "00001000", ""},
                                           {"00000011", "", "", "00001010", ""},
                                           {"00000012", "", "", "00001020", ""},
                                           {"00000013", "", "", "00001030", ""}}));
}

TEST_F(ExportPageTest, FileWithoutExportsEmptiesBothAndOtherKindsOnlyTheList) {
  // The path is kept so the same DLL can be loaded again before each other kind below.
  const std::string dll = dir.Write("a.dll", BuildPe(ImportExportSpec(PE_32)));
  Load(dll);
  Load(dir.Write("b.exe", BuildPe(ThreeSectionSpec(PE_32))));
  // Nine empty strings: a PE without an export directory clears every field.
  EXPECT_EQ(Fields(), std::vector<std::string>(9));
  EXPECT_EQ(page().m_list.GetItemCount(), 0);

  Load(dll);
  // The DLL's field texts, which a later load that is not a PE image must leave in place.
  const std::vector<std::string> fields = Fields();
  PeSpec dos;
  dos.kind = PE_DOS;
  // A PE_DOS build and a two-byte text file; each is loaded right after the DLL, so the fields
  // hold the DLL's values beforehand.
  for (const std::string& other : {dir.Write("c.com", BuildPe(dos)), dir.Write("d.txt", {'x', 'y'})}) {
    Load(dll);
    Load(other);
    EXPECT_EQ(Fields(), fields) << other;
    // Only the list is emptied.
    EXPECT_EQ(page().m_list.GetItemCount(), 0) << other;
  }
}

}  // namespace
