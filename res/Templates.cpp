// The dialog templates of the program: main window (102), header page (129),
// sections page (130), data directory page (134), imports page (135), exports
// page (136), about page (137), add-section dialog (138), memory view (139),
// resource page (141), relocation page (142), directories page (143), hex
// view (146), code view (147).
#include <map>

#include "Resources.h"

namespace {

using K = ControlKind;
using namespace style;
namespace ex = exstyle;

// The main window's OK button carries this id rather than a ControlId. The add-section dialog uses
// IDC_ADD_SECTION_OK for its own OK instead.
constexpr int kIdOk = 1;  // IDOK: the framework ends a dialog with it
// These style bundles are reused below. kPage lacks Visible, so a page stays hidden until code
// shows it. kValue and kLabel have the same bits and differ only in the role they name.
constexpr uint32_t kChild = Child | Visible;
constexpr uint32_t kPage = Child | SetFont;
// kPopup is the frame of the four popup dialogs: add-section, memory, hex view and code view. The
// last three add ThickFrame and MaximizeBox.
constexpr uint32_t kPopup = Popup | Caption | SysMenu | ModalFrame | SetFont;
constexpr uint32_t kValue = Child | Visible | Left;
constexpr uint32_t kLabel = Child | Visible | Left;
constexpr uint32_t kButton = Child | Visible | TabStop;
// kList makes report-style list views, and most uses add SingleSel.
constexpr uint32_t kList = Child | Visible | Border | TabStop | Report;

// A value field of the header page: an empty static with a static edge.
ControlTemplate Value(int id, int x, int y) { return {id, K::Static, "", x, y, 42, 9, kValue, ex::StaticEdge}; }
// A one-line text without id, 8 units high. Its text view must outlive the template, which holds
// for the string literals passed here.
ControlTemplate Label(std::string_view text, int x, int y, int cx) { return {-1, K::Static, text, x, y, cx, 8, kLabel}; }
// Group boxes get id -1, the template's mark of a control without id.
ControlTemplate Group(std::string_view text, int x, int y, int cx, int cy) {
  return {-1, K::GroupBox, text, x, y, cx, cy, kChild};
}
// kButton carries TabStop for every button made here.
ControlTemplate Button(int id, std::string_view text, int x, int y, int cx, int cy) {
  return {id, K::PushButton, text, x, y, cx, cy, kButton};
}

// The caption is joined at compile time by literal concatenation, which needs the version as the
// macro QUILLET_SHOWN_VERSION rather than the constant kShownVersion. ThickFrame makes the window
// resizable with 330 by 240 as its smallest size, and AcceptFiles marks it as taking dropped
// files.
DialogTemplate MainTemplate() {
  return {IDD_MAIN, "Quillet [PE 查看工具] Ver " QUILLET_SHOWN_VERSION, 0, 0, 330, 240,
          Popup | Visible | Caption | SysMenu | ThickFrame | MinimizeBox | MaximizeBox, ex::AcceptFiles | ex::AppWindow,
          "MS Sans Serif", 8,
          {
              {kIdOk, K::PushButton, "OK", 273, 219, 50, 14, kButton | DefPushButton},
              Button(IDC_OPEN, ">>>", 304, 6, 19, 10),
              {IDC_PATH, K::Static, "Static", 7, 7, 294, 10, kChild | Left | NoWordWrap | NoPrefix | Sunken},
              {IDC_TAB, K::TabControl, "Tab1", 7, 24, 316, 192, kChild | TabStop},
              {IDC_STATUS, K::Static, "Static", 7, 225, 188, 8, kChild | Left},
          }};
}

// Labels end about 3 units before their value field: the first label starts at 30, is 25 wide and
// ends at 55, and its value starts at 58. Value fields sit in columns at x 58, 155 and 257. Each
// dump button ends at x 299, 7 units inside the groups' right edge at 306.
DialogTemplate PeInfoTemplate() {
  return {IDD_PEINFO, "", 0, 0, 313, 190, kPage, 0, "宋体", 9,
          {
              Group("Image DOS Header", 7, 7, 299, 46),
              Label("头尺寸", 30, 19, 25),
              Value(IDC_HEADER_SIZE, 58, 19),
              Label("Stub", 38, 30, 17),
              Value(IDC_STUB_SIZE, 58, 30),
              Label("CS", 142, 19, 9),
              Value(IDC_DOS_CS, 155, 19),
              Label("IP", 142, 30, 9),
              Value(IDC_DOS_IP, 155, 30),
              Label("SS", 245, 19, 9),
              Value(IDC_DOS_SS, 257, 19),
              Label("SP", 245, 30, 9),
              Value(IDC_DOS_SP, 257, 30),
              Button(IDC_DUMP_DOS_HEADER, ">>>", 283, 41, 16, 10),
              Group("Image File Header", 7, 57, 299, 37),
              Label("节表数", 30, 67, 25),
              Value(IDC_SECTION_COUNT, 58, 67),
              Label("时间戳", 126, 67, 25),
              Value(IDC_TIME_DATE_STAMP, 155, 67),
              Label("文件属性", 221, 67, 33),
              Value(IDC_FILE_CHARACTERISTICS, 257, 67),
              Label("可选头大小", 14, 81, 41),
              Value(IDC_OPTIONAL_HEADER_SIZE, 58, 81),
              Button(IDC_DUMP_FILE_HEADER, ">>>", 283, 81, 16, 10),
              Group("Image Optional Header", 7, 98, 299, 60),
              Label("SizeOfCode", 14, 108, 41),
              Value(IDC_SIZE_OF_CODE, 58, 108),
              Label("Entry", 130, 108, 21),
              Value(IDC_ENTRY_POINT, 155, 108),
              Label("SectionAlign", 205, 108, 49),
              Value(IDC_SECTION_ALIGNMENT, 257, 108),
              Label("SizeOfImage", 10, 120, 45),
              Value(IDC_SIZE_OF_IMAGE, 58, 120),
              Label("ImageBase", 114, 120, 37),
              {IDC_IMAGE_BASE, K::Static, "", 155, 120, 60, 9, kValue, ex::StaticEdge},  // wide enough for 64-bit bases
              Label("FileAlign", 217, 120, 37),
              Value(IDC_FILE_ALIGNMENT, 257, 120),
              Label("BaseOfCode", 14, 132, 41),
              Value(IDC_BASE_OF_CODE, 58, 132),
              Label("SizeOfHead", 110, 132, 41),
              Value(IDC_SIZE_OF_HEADERS, 155, 132),
              Label("CheckSum", 221, 132, 33),
              Value(IDC_CHECKSUM, 257, 132),
              Label("BaseOfData", 14, 144, 41),
              Value(IDC_BASE_OF_DATA, 58, 144),
              Button(IDC_DUMP_OPTIONAL_HEADER, ">>>", 283, 146, 16, 10),
              {IDC_MD5, K::Static, "MD5:", 10, 162, 257, 10, kLabel | EndEllipsis},
              Button(IDC_DUMP_NT_HEADERS, ">>>", 283, 160, 16, 10),
              Label("拖拽文件或者点击按钮以打开文件。", 10, 173, 129),
              {IDC_SIGNATURE, K::Static, "", 150, 173, 130, 8, kLabel},
          }};
}

// The list covers y 7 to 155, and the buttons below start at 158. The dump button (250 to 266)
// sits just left of the add button (269 to 306).
DialogTemplate SectionTemplate() {
  return {IDD_SECTION, "", 0, 0, 313, 180, kPage, 0, "宋体", 9,
          {
              {IDC_SECTION_LIST, K::ListView, "", 7, 7, 299, 148, kList | SingleSel},
              Button(IDC_ADD_SECTION, "增加区段", 269, 158, 37, 14),
              Button(IDC_DUMP_SECTIONS, ">>>", 250, 158, 16, 14),
          }};
}

DialogTemplate DataDicTemplate() {
  // These are centered, auto-scrolling edits for the converter. FOA and VA add ReadOnly, so only
  // the RVA field takes input.
  constexpr uint32_t kEdit = Child | Visible | Center | AutoHScroll | Border | TabStop;
  return {IDD_DATADIC, "", 0, 0, 313, 191, kPage, 0, "宋体", 9,
          {
              {IDC_DIRECTORY_LIST, K::ListView, "", 7, 7, 168, 177, kList | SingleSel},
              Group("RVA to FOA", 181, 7, 125, 97),
              Label("RVA:", 194, 21, 17),
              {IDC_RVA, K::Edit, "", 218, 20, 81, 13, kEdit},
              Label("FOA:", 194, 36, 17),
              {IDC_FOA, K::Edit, "", 218, 34, 81, 13, kEdit | ReadOnly},
              Label("VA:", 198, 50, 13),
              {IDC_VA, K::Edit, "", 218, 48, 81, 13, kEdit | ReadOnly},
              Button(IDC_CONVERT, "转换", 243, 65, 56, 14),
              Label("所在区段:", 197, 88, 37),
              {IDC_RVA_SECTION, K::Static, "", 243, 85, 56, 12, kChild | Center, ex::ClientEdge},
              Button(IDC_DUMP_DIRECTORIES, ">>>", 181, 108, 16, 10),
          }};
}

// Descriptors sit above (y 7 to 65) and their thunks below (70 to 176), both across the page's
// full 299-unit width.
DialogTemplate ImportTemplate() {
  return {IDD_IMPORT, "", 0, 0, 313, 183, kPage, 0, "宋体", 9,
          {
              {IDC_DESCRIPTOR_LIST, K::ListView, "", 7, 7, 299, 58, kList | SingleSel},
              {IDC_THUNK_LIST, K::ListView, "", 7, 70, 299, 106, kList | SingleSel},
          }};
}

DialogTemplate ExportTemplate() {
  // One export directory field: the y shared by its label and value, the label text, and the
  // value's id.
  struct Row {
    int y;
    std::string_view label;
    ControlId id;
  };
  static constexpr Row kRows[] = {
      {21, "Characteristics", IDC_EXPORT_CHARACTERISTICS}, {38, "TimeDateStamp", IDC_EXPORT_TIME_DATE_STAMP},    {55, "nName", IDC_EXPORT_NAME},
      {72, "nBase", IDC_EXPORT_BASE},           {89, "NumOfFunctions", IDC_EXPORT_FUNCTION_COUNT},   {106, "NumOfNames", IDC_EXPORT_NAME_COUNT},
      {123, "AddrOfFunctions", IDC_EXPORT_FUNCTIONS}, {140, "AddrOfNames", IDC_EXPORT_NAMES},    {157, "AddrOfNameOrder", IDC_EXPORT_NAME_ORDINALS},
  };
  // Values start at x 75, 3 units right of the labels, which are right-aligned and end at 11 + 61
  // = 72.
  auto value = [](const Row& r) {
    return ControlTemplate{r.id, K::Static, "", 75, r.y, 45, 12, kChild | Left, ex::ClientEdge};
  };
  DialogTemplate t{IDD_EXPORT, "", 0, 0, 313, 180, kPage, 0, "宋体", 9, {}};
  t.controls.push_back({IDC_EXPORT_LIST, K::ListView, "", 127, 7, 179, 166, kList | SingleSel});
  // Labels sit 1 unit below their row's y, inside the height of the 12-unit value field.
  for (const Row& r : kRows) t.controls.push_back({-1, K::Static, r.label, 11, r.y + 1, 61, 8, kChild | Right});
  // The resulting order is the list, the nine labels, the Characteristics value, the group box,
  // then the other eight values from kRows[1] on.
  t.controls.push_back(value(kRows[0]));
  t.controls.push_back(Group("ImageExportDirectory", 7, 7, 118, 166));
  // The last row is at y 157, so its value ends at 169, inside the group box that ends at 7 + 166
  // = 173.
  for (size_t i = 1; i < std::size(kRows); ++i) t.controls.push_back(value(kRows[i]));
  return t;
}

DialogTemplate ResourceTemplate() {
  // The contents of a data entry take one place below its row; the page
  // shows one of the three at a time.
  constexpr uint32_t kContent = Child | Border | TabStop;
  // None of the three content controls has Visible, so all start hidden and the page picks which
  // to show. The picture carries only Child, with no border or tab stop.
  return {IDD_RESOURCE, "", 0, 0, 313, 183, kPage, 0, "宋体", 9,
          {
              {IDC_RESOURCE_TREE, K::TreeView, "", 7, 7, 100, 169, kChild | Border | TabStop},
              {IDC_RESOURCE_DATA_LIST, K::ListView, "", 113, 7, 193, 47, kList | SingleSel},
              {IDC_RESOURCE_CONTENT, K::Static, "", 113, 58, 170, 8, kLabel | NoWordWrap | NoPrefix},
              Button(IDC_DUMP_RESOURCE, ">>>", 290, 57, 16, 10),
              {IDC_VERSION_LIST, K::ListView, "", 113, 70, 193, 106, kContent | Report | SingleSel},
              {IDC_MANIFEST_TEXT, K::Edit, "", 113, 70, 193, 106, kContent | MultiLine | ReadOnly},
              {IDC_RESOURCE_PICTURE, K::Picture, "", 113, 70, 193, 106, Child},
          }};
}

DialogTemplate RelocTemplate() {
  // Blocks sit above (y 7 to 77) and the entries of the selected block below (82 to 176).
  return {IDD_RELOC, "", 0, 0, 313, 183, kPage, 0, "宋体", 9,
          {
              {IDC_RELOC_BLOCK_LIST, K::ListView, "", 7, 7, 299, 70, kList | SingleSel},
              {IDC_RELOC_ENTRY_LIST, K::ListView, "", 7, 82, 299, 94, kList | SingleSel},
          }};
}

DialogTemplate DirectoryTemplate() {
  // The tree (x 7 to 102) and the table (107 to 306) share y 7 to 111. The details span 115 to
  // 166, and the status line and dump button sit at about 169 to 179. The table's style is spelled
  // out without Visible, so unlike the other controls here it starts hidden.
  DialogTemplate t{IDD_DIRECTORY, "", 0, 0, 313, 183, kPage, 0, "宋体", 9, {}};
  // The parts beside their table, the details under both across the page: the
  // tree keeps its width, the table takes the extra width, and the extra
  // height is shared by the table and the details.
  t.controls.push_back({IDC_DIRECTORY_PARTS, K::TreeView, "", 7, 7, 95, 104, kChild | Border | TabStop});
  // The selected part's table, shown with the part's columns.
  t.controls.push_back({IDC_DIRECTORY_TABLE, K::ListView, "", 107, 7, 199, 104, Child | Border | TabStop | Report | SingleSel});
  t.controls.push_back({IDC_DIRECTORY_DETAILS, K::ListView, "", 7, 115, 299, 51, kList | SingleSel});
  // The status line ends at x 267, leaving room for the dump button at 290 to 306.
  t.controls.push_back({IDC_DIRECTORY_STATUS, K::Static, "", 7, 170, 260, 8, kLabel | NoWordWrap | NoPrefix});
  t.controls.push_back(Button(IDC_DUMP_DIRECTORY_PART, ">>>", 290, 169, 16, 10));
  return t;
}

DialogTemplate AboutTemplate() {
  // The picture's text "140" is the id of the about bitmap, IDB_ABOUT, which a Picture control
  // shows, here in 81 by 166 units. The title joins the version macro at compile time, as the main
  // caption does.
  return {IDD_ABOUT, "", 0, 0, 313, 180, kPage, 0, "宋体", 9,
          {
              {-1, K::Picture, "140", 7, 8, 81, 166, kChild},
              {IDC_TITLE, K::Static, "Quillet Ver " QUILLET_SHOWN_VERSION "  PE 文件查看器", 98, 8, 208, 15, kLabel},
              {IDC_FEATURES, K::Static,
               "Quillet 可以查看 PE32 与 PE64 文件：\n"
               "\t各个文件头及其十六进制转储\n"
               "\t区段表，增加新区段\n"
               "\t数据目录，RVA 转换为文件偏移\n"
               "\t导入表与导出表，文件 MD5\n"
               "\t资源（版本信息、清单、图标），重定位表\n"
               "\tTLS、调试、载入配置、延迟与绑定导入\n"
               "\t异常表、.NET、COFF 符号、Rich 头、校验和\n"
               "\t数字签名验证、附加数据、可疑之处",
               98, 24, 208, 84, kLabel},
              Group("Thanks:", 98, 112, 89, 61),
              {-1, K::Static, "PE/COFF 格式文档\nQt 与 GoogleTest\n所有测试者", 105, 120, 74, 49, kLabel},
              Label("Special Thanks to:", 217, 131, 73),
              {IDC_LINK1, K::Static, "https://www.qt.io/", 217, 142, 89, 8, kLabel},
              {IDC_LINK2, K::Static, "PE 格式 learn.microsoft.com", 189, 164, 117, 8, kLabel},
          }};
}

DialogTemplate AddSectionTemplate() {
  // This popup's OK is IDC_ADD_SECTION_OK, not kIdOk. The backup check box toggles itself through
  // AutoCheckBox.
  constexpr uint32_t kEdit = Child | Visible | Center | Border | TabStop;
  return {IDD_ADDSECTION, "增加区段", 0, 0, 142, 102, kPopup, 0, "宋体", 9,
          {
              {IDC_ADD_SECTION_OK, K::PushButton, "OK", 78, 73, 50, 14, kButton | DefPushButton},
              Group("参数设置", 7, 7, 128, 88),
              Label("区段名：", 14, 20, 33),
              Label("区段大小(十六进制)：", 14, 47, 81),
              {IDC_NEW_SECTION_NAME, K::Edit, "", 12, 30, 116, 12, kEdit},
              {IDC_NEW_SECTION_SIZE, K::Edit, "", 12, 57, 116, 12, kEdit},
              {IDC_BACKUP, K::CheckBox, "备份源文件", 13, 75, 56, 10, kButton | AutoCheckBox},
          }};
}

DialogTemplate MemoryTemplate() {
  // ThickFrame and MaximizeBox make it resizable. Its dump list is the one kList here without
  // SingleSel.
  return {IDD_MEMORY, "查看内存", 0, 0, 346, 119, kPopup | ThickFrame | MaximizeBox, 0, "宋体", 9,
          {
              {IDC_DUMP_LIST, K::ListView, "", 7, 7, 332, 105, kList},
          }};
}

DialogTemplate HexViewTemplate() {
  // The go-to row spans y 211 to 225 and the find row 229 to 243. The message field ends at 192 +
  // 201 = 393, the view's right edge (7 + 386).
  constexpr uint32_t kEdit = Child | Visible | Border | TabStop | AutoHScroll;
  return {IDD_HEXVIEW, "十六进制", 0, 0, 400, 250, kPopup | ThickFrame | MaximizeBox, 0, "宋体", 9,
          {
              {IDC_HEX_VIEW, K::Picture, "", 7, 7, 386, 186, kChild, ex::ClientEdge},
              {IDC_HEX_WHERE, K::Static, "", 7, 197, 386, 10, kValue, ex::StaticEdge},
              Label("转到：", 7, 214, 24),
              {IDC_HEX_GOTO_TEXT, K::Edit, "", 32, 212, 80, 12, kEdit},
              Button(IDC_HEX_GOTO_OFFSET, "偏移", 116, 211, 34, 14),
              Button(IDC_HEX_GOTO_RVA, "RVA", 152, 211, 34, 14),
              Label("查找：", 7, 232, 24),
              {IDC_HEX_FIND_TEXT, K::Edit, "", 32, 230, 96, 12, kEdit},
              Button(IDC_HEX_FIND_PREV, "上一个", 132, 229, 36, 14),
              Button(IDC_HEX_FIND_NEXT, "下一个", 170, 229, 36, 14),
              {IDC_HEX_FIND_AS_TEXT, K::CheckBox, "文本", 210, 231, 30, 10, kButton | AutoCheckBox},
              {IDC_HEX_FIND_UTF16, K::CheckBox, "UTF-16LE", 242, 231, 46, 10, kButton | AutoCheckBox},
              {IDC_HEX_MESSAGE, K::Static, "", 192, 214, 201, 10, kLabel},
          }};
}

DialogTemplate CodeViewTemplate() {
  // This is the hex view's layout, 40 units wider. The message field is 28 units tall, covers both
  // rows from 214 to 242, and ends at 433, the view's right edge.
  constexpr uint32_t kEdit = Child | Visible | Border | TabStop | AutoHScroll;
  return {IDD_CODEVIEW, "反汇编", 0, 0, 440, 250, kPopup | ThickFrame | MaximizeBox, 0, "宋体", 9,
          {
              {IDC_CODE_VIEW, K::Picture, "", 7, 7, 426, 186, kChild, ex::ClientEdge},
              {IDC_CODE_WHERE, K::Static, "", 7, 197, 426, 10, kValue, ex::StaticEdge},
              Label("转到：", 7, 214, 24),
              {IDC_CODE_GOTO_TEXT, K::Edit, "", 32, 212, 80, 12, kEdit},
              Button(IDC_CODE_GOTO_RVA, "RVA", 116, 211, 34, 14),
              Button(IDC_CODE_GOTO_VA, "VA", 152, 211, 34, 14),
              Label("查找：", 7, 232, 24),
              {IDC_CODE_FIND_TEXT, K::Edit, "", 32, 230, 118, 12, kEdit},
              Button(IDC_CODE_FIND_NEXT, "下一个", 152, 229, 34, 14),
              {IDC_CODE_MESSAGE, K::Static, "", 192, 214, 241, 28, kLabel},
          }};
}

const std::map<int, DialogTemplate>& Templates() {
  // Built once on first use and never changed afterwards, so pointers into it stay valid. Each
  // template is copied out of the list and moved into the map, and emplace keeps the first if two
  // share an id.
  static const std::map<int, DialogTemplate> all = [] {
    std::map<int, DialogTemplate> m;
    for (DialogTemplate t : {MainTemplate(), PeInfoTemplate(), SectionTemplate(), DataDicTemplate(), ImportTemplate(),
                             ExportTemplate(), ResourceTemplate(), RelocTemplate(), DirectoryTemplate(), AboutTemplate(),
                             AddSectionTemplate(), MemoryTemplate(), HexViewTemplate(), CodeViewTemplate()})
      m.emplace(t.id, std::move(t));
    return m;
  }();
  return all;
}

}  // namespace

// Returns a pointer into the static map, valid for the rest of the program; an unknown id gives
// null.
const DialogTemplate* FindDialogTemplate(int id) {
  const auto& all = Templates();
  const auto it = all.find(id);
  return it == all.end() ? nullptr : &it->second;
}
