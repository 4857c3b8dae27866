// CAboutPage: the "[关于]" tab (template 137): picture, title, features and links.
#pragma once

#include "Dialog.h"

class CAboutPage : public CDialog {
 public:
  CAboutPage() : CDialog(IDD) {}
  enum { IDD = 137 };
};
