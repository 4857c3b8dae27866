// CExportPage: the "[Export]" tab (template 136): the export directory's fields and the named exports.
#pragma once

#include <cstdint>

#include "Dialog.h"
#include "PeParser.h"

class CExportPage : public CDialog, public CPeParser {
 public:
  CExportPage() : CDialog(IDD) {}
  enum { IDD = 136 };

  // Shows the image of a PE32 or PE64 load (kind 2 or 3) with its mapping size.
  void ShowExports(int kind, uint8_t* base, uint64_t size);
};
