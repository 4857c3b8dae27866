// CPeInfoPage: the "[PE Info]" tab (template 129). After every load it shows
// the DOS, file and optional header fields that the kind has; four ">>>"
// buttons dump the DOS header, the file header, the optional header and the
// NT headers. The MD5 line is written only by the main window when the
// digest of the loaded file arrives. A signed file's verdict (does the
// signature still match the bytes, does it verify) shows on the line below.
#pragma once

#include <cstdint>

#include "Dialog.h"
#include "format/PeParser.h"
#include "trust/AuthenticodeDigest.h"
#include "Resources.h"

class CPeInfoPage : public CDialog, public CPeParser {
 public:
  CPeInfoPage() : CDialog(IDD) {}
  enum { IDD = IDD_PEINFO };

  // Every load, whatever its kind: blanks the twenty value fields, attaches
  // the image and shows what the kind has. With `signatureLater` the
  // signature line waits for ShowSignature (a file read on demand: its digest comes
  // from the pass over the file, not from reading it here).
  void ShowHeaders(int kind, uint8_t* base, uint64_t size, bool signatureLater = false);
  // The signature line, with the Authenticode digests the pass over the file took.
  void ShowSignature(const AuthenticodeDigests& computed);

 protected:
  // The values, the MD5 line and the signature line can be selected and copied.
  BOOL OnInitDialog() override;
  void ClearFields();
  void OnDumpDosHeader();
  void OnDumpFileHeader();
  void OnDumpOptionalHeader();
  void OnDumpNtHeaders();
  DECLARE_MESSAGE_MAP()
};
