// The properties dialog of the wipe: its duration and its pattern.
#pragma once

#include "dravik/platform/dialog.h"
#include "dravik/resources/ids.h"

namespace dravik {

// Pattern code (1..13) to list index and back; anything else maps to no
// selection (-1) and to no pattern (0).
LONG TypeToIndex(LONG code);
LONG IndexToType(LONG index);

class CWipePropertiesDlg : public platform::CDialog {
 public:
  enum { IDD = IDD_WIPE };
  explicit CWipePropertiesDlg(platform::CWnd* parent = nullptr);

  void SetSeconds(double value);
  float GetSeconds() const { return m_seconds; }
  void SetTypeIndex(LONG index);
  LONG GetTypeIndex() const { return m_typeIndex; }

 protected:
  void OnShowWindow(BOOL show, UINT status) override;
  void OnOK() override;

  float m_seconds = 0.0f;
  LONG m_typeIndex = 0;
  bool m_controlsReady = false;
};

// Runs the dialog on `*duration` (seconds) and `*wipeType` (the pattern
// code); OK writes both back. Null pointers leave the dialog closed.
void ShowWipeProperties(double* duration, LONG* wipeType);

}  // namespace dravik
