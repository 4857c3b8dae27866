// CDialog: a window made from a dialog template. Modal (DoModal, ending with
// EndDialog; Enter and Esc give the default button or IDOK, and IDCANCEL) or
// modeless (Create: a child page when the template says WS_CHILD, otherwise a
// top-level window owned by its parent or by the application's main window).
// Controls are reached by their template ids; data exchange runs through
// DoDataExchange.
#pragma once

#include "DataExchange.h"
#include "DialogUnits.h"
#include "Wnd.h"

struct DialogTemplate;

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT nIDTemplate = 0, CWnd* pParentWnd = nullptr);
  ~CDialog() override;

  // Runs the dialog modally; IDOK, IDCANCEL or the value given to EndDialog;
  // -1 when the template does not exist.
  virtual int DoModal();
  // Makes the window modeless; FALSE when the template does not exist or a
  // child template has no parent.
  virtual BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);

  virtual BOOL OnInitDialog();
  BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
  void EndDialog(int nResult);

  BOOL OnCommand(int id, int code) override;
  // IDOK: exchange and validate the data, then end with IDOK. IDCANCEL: end with IDCANCEL.
  virtual void OnOK();
  virtual void OnCancel();

  UINT GetTemplateId() const { return m_nIDTemplate; }
  // The dialog units of the template's font (valid once the window exists).
  const DialogUnits& Units() const { return m_units; }
  // True when a resizable window took the size a user left it at in an earlier run.
  bool SizeRestored() const;

 protected:
  virtual void DoDataExchange(CDataExchange*) {}
  // WM_CLOSE by default cancels the dialog.
  void DefaultClose() override { OnCancel(); }

  UINT m_nIDTemplate;
  CWnd* m_pParentWnd;

 private:
  bool Build(const DialogTemplate& t, QWidget* parent, bool child);

  DialogUnits m_units{1, 1};
  bool m_bModal = false;
  int m_nModalResult = -1;
};
