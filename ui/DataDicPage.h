// CDataDicPage: the "[Data Dic]" tab (template 134): the sixteen data directories, the RVA converter and a dump of the directory array.
#pragma once

#include <cstdint>

#include "Dialog.h"
#include "PeParser.h"

class CDataDicPage : public CDialog, public CPeParser {
 public:
  CDataDicPage() : CDialog(IDD) {}
  enum { IDD = 134 };

  // Shows the image of a PE32 or PE64 load (kind 2 or 3) with its mapping size.
  void ShowDataDirectories(int kind, uint8_t* base, uint64_t size);
};
