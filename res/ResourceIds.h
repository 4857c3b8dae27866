// Numeric ids of the program's resources: dialog templates, icon, bitmap, cursor.
#pragma once

enum ResourceId : int {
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
  IDC_HAND = 145,         // pointing-hand cursor, hot spot (12, 1)
};
