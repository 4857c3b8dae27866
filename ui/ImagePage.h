// CImagePage: a tab page that shows the loaded PE image. It is a dialog and
// the navigator over the image it shows. The main window hands it every load
// of a PE32 or PE64 file, and tells it when a load is not one.
#pragma once

#include <cstdint>

#include "Dialog.h"
#include "PeParser.h"

class CImagePage : public CDialog, public CPeParser {
 public:
  using CDialog::CDialog;

  // A load of kind 2 or 3: fills the page from the image.
  virtual void ShowImage(int kind, uint8_t* base, uint64_t size) = 0;
  // A load of any other kind: the page empties its lists and lets go of the
  // image, which the loader has released; its other fields keep their text.
  virtual void ReleaseImage() { Detach(); }
};
