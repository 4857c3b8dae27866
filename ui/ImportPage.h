// CImportPage: the "[Import]" tab (template 135): the import descriptors and, for the clicked one, its thunks.
#pragma once

#include <cstdint>

#include "Dialog.h"
#include "PeParser.h"

class CImportPage : public CDialog, public CPeParser {
 public:
  CImportPage() : CDialog(IDD) {}
  enum { IDD = 135 };

  // Shows the image of a PE32 or PE64 load (kind 2 or 3) with its mapping size.
  void ShowImports(int kind, uint8_t* base, uint64_t size);
};
