// CViewerApp: the application object. It runs the main window modally and
// ends with it; `quillet FILE` opens FILE at start, and
// `quillet --screenshots OUTDIR FILE` writes pictures of the viewer instead.
#pragma once

#include "WinApp.h"

class CViewerApp : public CWinApp {
 public:
  CViewerApp() : CWinApp(nullptr) {}
  BOOL InitInstance() override;
};
