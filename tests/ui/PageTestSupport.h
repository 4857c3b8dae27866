// A main window for the page tests: made on the offscreen platform, loads by
// path as a drop does, and reads lists and dump windows back as text. Message
// boxes are collected instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <string>
#include <vector>

#include "Controls.h"
#include "GuiTestSupport.h"
#include "ListCtrl.h"
#include "ListContents.h"
#include "ListView.h"
#include "MainDlg.h"
#include "MemoryDlg.h"
#include "PeBuilder.h"
#include "Shell.h"
#include "WinApp.h"
#include "Widgets.h"


// The memory view windows that are open, oldest first.
inline std::vector<CMemoryDlg*> DumpWindows() {
  std::vector<CMemoryDlg*> out;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible())
      if (auto* d = dynamic_cast<CMemoryDlg*>(CWnd::FromHandlePermanent(w))) out.push_back(d);
  return out;
}

inline std::vector<std::string> DumpAddresses(const CMemoryDlg& d) {
  std::vector<std::string> rows;
  for (int i = 0; i < d.m_list.GetItemCount(); ++i) rows.push_back(d.m_list.GetItemText(i, 0));
  return rows;
}

class PageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMessageBoxHook([this](const std::string& m) { messages.push_back(m); });
    app.m_pMainWnd = &dlg;
    ASSERT_TRUE(dlg.Create(CMainDlg::IDD, nullptr));
  }
  void TearDown() override {
    CloseDumps();
    SetMessageBoxHook(nullptr);
    app.m_pMainWnd = nullptr;
  }

  void Load(const std::string& path) {
    dlg.m_strPath = path;
    dlg.LoadFile();
    dlg.UpdateData(FALSE);
  }
  // Clicks button id of a page.
  static void Press(CDialog& page, int id) {
    auto* b = dynamic_cast<CButton*>(page.GetDlgItem(id));
    ASSERT_NE(b, nullptr) << id;
    b->Click();
  }
  // Shows tab i, as a click on it does.
  void ShowTab(int i) { dlg.m_tab.View()->Bar()->setCurrentIndex(i); }
  static void CloseDumps() {
    for (CMemoryDlg* d : DumpWindows()) d->DestroyWindow();
    FlushDeletes();
  }

  CWinApp app;
  CMainDlg dlg;
  TempDir dir;
  std::vector<std::string> messages;
};
