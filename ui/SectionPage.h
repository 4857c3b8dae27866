// CSectionPage: the "[Section]" tab (template 130): the section list, a dump of the section table and the add-section dialog.
#pragma once

#include <cstdint>

#include "Dialog.h"
#include "PeParser.h"

class CPeFile;

class CSectionPage : public CDialog, public CPeParser {
 public:
  CSectionPage() : CDialog(IDD) {}
  enum { IDD = 130 };

  // Shows the image of a PE32 or PE64 load (kind 2 or 3) with its mapping size.
  void ShowSections(int kind, uint8_t* base, uint64_t size);

  // The main window's loader, given before ShowSections; used to back up, grow
  // and reload the file when a section is added. Not owned.
  CPeFile* m_pFile = nullptr;
};
