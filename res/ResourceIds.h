// Numeric ids of the program's resources: dialog templates, icon, bitmap,
// cursor, and every control of the templates. Code names a control by these
// names only; a number appears here once.
#pragma once

enum ProgramResourceId : int {
  IDD_MAIN = 102,         // main window
  IDI_APP = 128,          // application icon (16, 32, 48 px)
  IDD_PEINFO = 129,       // header page
  IDD_SECTION = 130,      // sections page
  IDD_DATADIC = 134,      // data directory page
  IDD_IMPORT = 135,       // imports page
  IDD_EXPORT = 136,       // exports page
  IDD_ABOUT = 137,        // about page
  IDD_ADDSECTION = 138,   // add-section dialog
  IDD_MEMORY = 139,       // memory view window
  IDB_ABOUT = 140,        // about picture, 122 x 247
  IDD_RESOURCE = 141,     // resource page
  IDD_RELOC = 142,        // relocation page
  IDD_DIRECTORY = 143,    // directories and provenance page
  IDC_HAND = 145,         // pointing-hand cursor, hot spot (12, 1)
  IDD_HEXVIEW = 146,      // whole-file hex view window
  IDD_CODEVIEW = 147,     // code (disassembly) view window
};

// Control ids, by the dialog that holds them. Ids are unique within a
// dialog; different dialogs reuse numbers.
enum ControlId : int {
  // IDD_MAIN (and IDOK, the OK button)
  IDC_OPEN = 1000,    // ">>>": the file dialog
  IDC_PATH = 1001,    // the path of the loaded file
  IDC_TAB = 1002,     // the tab control holding the pages
  IDC_STATUS = 1003,  // the status line

  // IDD_PEINFO: value fields
  IDC_HEADER_SIZE = 1005,
  IDC_STUB_SIZE = 1006,
  IDC_DOS_CS = 1007,
  IDC_DOS_IP = 1008,
  IDC_DOS_SS = 1009,
  IDC_DOS_SP = 1010,
  IDC_SECTION_COUNT = 1011,
  IDC_TIME_DATE_STAMP = 1012,
  IDC_OPTIONAL_HEADER_SIZE = 1013,
  IDC_FILE_CHARACTERISTICS = 1014,
  IDC_SIZE_OF_CODE = 1015,
  IDC_FILE_ALIGNMENT = 1016,
  IDC_ENTRY_POINT = 1017,
  IDC_SECTION_ALIGNMENT = 1018,
  IDC_SIZE_OF_IMAGE = 1020,
  IDC_IMAGE_BASE = 1021,
  IDC_BASE_OF_CODE = 1022,
  IDC_SIZE_OF_HEADERS = 1024,
  IDC_CHECKSUM = 1025,
  IDC_BASE_OF_DATA = 1026,
  // IDD_PEINFO: the MD5 line and the four dump buttons
  IDC_MD5 = 1019,
  IDC_DUMP_DOS_HEADER = 1050,
  IDC_DUMP_FILE_HEADER = 1001,
  IDC_DUMP_OPTIONAL_HEADER = 1002,
  IDC_DUMP_NT_HEADERS = 1003,

  // IDD_SECTION
  IDC_SECTION_LIST = 1020,
  IDC_ADD_SECTION = 1047,
  IDC_DUMP_SECTIONS = 1052,

  // IDD_DATADIC: the directory list and the address converter
  IDC_DIRECTORY_LIST = 1021,
  IDC_RVA = 1025,
  IDC_FOA = 1026,
  IDC_CONVERT = 1027,
  IDC_VA = 1028,
  IDC_RVA_SECTION = 1029,
  IDC_DUMP_DIRECTORIES = 1051,

  // IDD_IMPORT
  IDC_DESCRIPTOR_LIST = 1023,
  IDC_THUNK_LIST = 1024,

  // IDD_EXPORT: the list and the nine export directory fields
  IDC_EXPORT_LIST = 1030,
  IDC_EXPORT_CHARACTERISTICS = 1043,
  IDC_EXPORT_TIME_DATE_STAMP = 1035,
  IDC_EXPORT_NAME = 1036,
  IDC_EXPORT_BASE = 1037,
  IDC_EXPORT_FUNCTION_COUNT = 1038,
  IDC_EXPORT_NAME_COUNT = 1039,
  IDC_EXPORT_FUNCTIONS = 1040,
  IDC_EXPORT_NAMES = 1041,
  IDC_EXPORT_NAME_ORDINALS = 1042,

  // IDD_RESOURCE: the tree, the data entries of the selected node, the dump
  // button, and the contents of the selected data entry: a line saying what
  // they are, and, one at a time, the version record, the manifest's text or
  // the picture
  IDC_RESOURCE_TREE = 1060,
  IDC_RESOURCE_DATA_LIST = 1061,
  IDC_DUMP_RESOURCE = 1062,
  IDC_RESOURCE_CONTENT = 1063,
  IDC_VERSION_LIST = 1064,
  IDC_MANIFEST_TEXT = 1065,
  IDC_RESOURCE_PICTURE = 1066,

  // IDD_RELOC: the blocks, and the entries of the selected block
  IDC_RELOC_BLOCK_LIST = 1070,
  IDC_RELOC_ENTRY_LIST = 1071,

  // IDD_DIRECTORY: the parts of the image, the selected part's table (its
  // columns are the part's), the details of the selected row, the dump
  // button and the findings line
  IDC_DIRECTORY_PARTS = 1080,
  IDC_DIRECTORY_TABLE = 1081,
  IDC_DIRECTORY_DETAILS = 1100,
  IDC_DUMP_DIRECTORY_PART = 1101,
  IDC_DIRECTORY_STATUS = 1102,

  // IDD_PEINFO: the signature's verdict beside the hint line
  IDC_SIGNATURE = 1110,

  // IDD_ABOUT
  IDC_LINK1 = 1053,
  IDC_LINK2 = 1054,
  IDC_FEATURES = 1055,
  IDC_TITLE = 1056,

  // IDD_ADDSECTION
  IDC_NEW_SECTION_NAME = 1044,
  IDC_NEW_SECTION_SIZE = 1045,
  IDC_ADD_SECTION_OK = 1046,
  IDC_BACKUP = 1048,

  // IDD_MEMORY
  IDC_DUMP_LIST = 1049,

  // IDD_HEXVIEW
  IDC_HEX_VIEW = 1120,        // the rows (a hex view placed on this picture)
  IDC_HEX_WHERE = 1121,       // the offset and the structure under the cursor
  IDC_HEX_GOTO_TEXT = 1122,   // an offset or an RVA in hexadecimal
  IDC_HEX_GOTO_OFFSET = 1123, // go to it as a file offset
  IDC_HEX_GOTO_RVA = 1124,    // go to it as an RVA
  IDC_HEX_FIND_TEXT = 1125,   // bytes in hexadecimal, or text
  IDC_HEX_FIND_AS_TEXT = 1126,  // find it as text (its UTF-8 bytes)
  IDC_HEX_FIND_UTF16 = 1127,  // find the text as UTF-16LE
  IDC_HEX_FIND_PREV = 1128,
  IDC_HEX_FIND_NEXT = 1129,
  IDC_HEX_MESSAGE = 1130,     // what the last go-to or search found

  // IDD_CODEVIEW
  IDC_CODE_VIEW = 1131,       // the rows (a code view placed on this picture)
  IDC_CODE_WHERE = 1132,      // the cursor's address, section and target
  IDC_CODE_GOTO_TEXT = 1133,  // an RVA or a VA in hexadecimal
  IDC_CODE_GOTO_RVA = 1134,   // go to it as an RVA
  IDC_CODE_GOTO_VA = 1135,    // go to it as a VA
  IDC_CODE_FIND_TEXT = 1136,  // text to find in the listing
  IDC_CODE_FIND_NEXT = 1137,
  IDC_CODE_MESSAGE = 1138,    // what the last go-to, search or follow found
};
