// CAboutPage: the "[关于]" tab (template 137): a picture, the title in
// 14-point Arial, the features in their own colours, the acknowledgements
// and two links. Over a link the cursor becomes
// the hand (cursor 145); a click that follows a move onto a link opens its
// address with the desktop's handler.
#pragma once

#include "Dialog.h"
#include "MyStatic.h"
#include "Resources.h"

class CAboutPage : public CDialog {
 public:
  CAboutPage() : CDialog(IDD) {}
  enum { IDD = IDD_ABOUT };

  // The addresses the two links open; each link static shows its own.
  static constexpr const char* kLink1 = "https://www.qt.io/";
  static constexpr const char* kLink2 = "https://learn.microsoft.com/windows/win32/debug/pe-format";

  CMyStatic m_title;
  CMyStatic m_features;
  bool m_bOverLink1 = false;  // the pointer was over link 1 at the last mouse move
  bool m_bOverLink2 = false;  // the pointer was over link 2 at the last mouse move

  void OnMouseMove(UINT nFlags, CPoint point);
  void OnLButtonDown(UINT nFlags, CPoint point);

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  DECLARE_MESSAGE_MAP()

 private:
  // Whether point (client coordinates) lies in the rectangle of control id.
  bool OverControl(int id, CPoint point) const;
};
