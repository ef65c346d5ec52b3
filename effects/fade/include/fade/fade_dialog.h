// The properties dialog of the cross fade, fade in and fade out: the fade
// duration and the colour, shown in a swatch the dialog paints itself.
#pragma once

#include "dravik/platform/dialog.h"
#include "dravik/resources/ids.h"

namespace dravik {

class CFadePropertiesDlg : public platform::CDialog {
 public:
  enum { IDD = IDD_FADE };
  explicit CFadePropertiesDlg(platform::CWnd* parent = nullptr);
  ~CFadePropertiesDlg() override;

  void SetValues(double seconds, COLORREF color);
  void GetValues(double* seconds, COLORREF* color) const;

 protected:
  void OnShowWindow(BOOL show, UINT status) override;
  void OnPaint() override;
  void OnOK() override;
  void OnChangeColor();
  const CommandEntry* GetCommandMap() const override;

  double m_seconds = 2.0;
  platform::CBrush* m_brush = nullptr;
  COLORREF m_color = 0;
};

// Runs the dialog on `*duration` (seconds) and `*colour`; OK writes both
// back. Null pointers leave the dialog closed.
void ShowFadeProperties(double* duration, COLORREF* colour);

}  // namespace dravik
