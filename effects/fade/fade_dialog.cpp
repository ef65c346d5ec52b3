#include "fade/fade_dialog.h"

#include <cmath>
#include <cstdio>

#include "dravik/framework/properties.h"
#include "dravik/platform/decimal_text.h"
#include "fade/description.h"

namespace dravik {

using platform::CBrush;
using platform::CColorDialog;
using platform::CDC;
using platform::CWnd;

namespace {
constexpr int kDurationField = IDC_FADE_DURATION;
constexpr int kChangeButton = IDC_FADE_CHANGE;
constexpr int kSwatch = IDC_FADE_SWATCH;
}  // namespace

CFadePropertiesDlg::CFadePropertiesDlg(CWnd* parent) : CDialog(IDD, parent) {}

CFadePropertiesDlg::~CFadePropertiesDlg() {
  if (m_brush) {
    m_brush->DeleteObject();
    delete m_brush;
  }
}

const CFadePropertiesDlg::CommandEntry* CFadePropertiesDlg::GetCommandMap() const {
  static const CommandEntry map[] = {
      {BN_CLICKED, kChangeButton, static_cast<CommandHandler>(&CFadePropertiesDlg::OnChangeColor)},
      {0, 0, nullptr},
  };
  return map;
}

void CFadePropertiesDlg::SetValues(double seconds, COLORREF color) {
  m_color = color;
  m_seconds = seconds;
  if (!GetSafeHwnd()) return;
  char text[128];
  std::snprintf(text, sizeof text, "%f", seconds);
  SetDlgItemText(kDurationField, text);
  if (m_brush) {
    m_brush->DeleteObject();
    delete m_brush;
    m_brush = nullptr;
  }
  // A brush that cannot be made leaves the wrapper empty: the swatch is
  // then filled with no brush.
  m_brush = new CBrush();
  m_brush->CreateSolidBrush(m_color);
}

void CFadePropertiesDlg::GetValues(double* seconds, COLORREF* color) const {
  if (seconds) *seconds = m_seconds;
  if (color) *color = m_color;
}

void CFadePropertiesDlg::OnShowWindow(BOOL show, UINT status) {
  CDialog::OnShowWindow(show, status);
  if (show) SetValues(m_seconds, m_color);
}

void CFadePropertiesDlg::OnChangeColor() {
  CColorDialog dialog(m_color, CC_RGBINIT | CC_FULLOPEN, nullptr);
  if (dialog.DoModal() != IDOK) return;
  m_color = dialog.GetColor();
  // Also puts the stored duration back into the field.
  SetValues(m_seconds, m_color);
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CFadePropertiesDlg::OnPaint() {
  PAINTSTRUCT paint;
  BeginPaint(&paint);
  // The swatch is a plain frame; the dialog fills it with the colour on
  // every paint.
  if (CWnd* swatch = GetDlgItem(kSwatch)) {
    if (CDC* dc = swatch->GetDC()) {
      RECT client;
      swatch->GetClientRect(&client);
      dc->FillRect(&client, m_brush);
      swatch->ReleaseDC(dc);
    }
  }
  EndPaint(&paint);
}

void CFadePropertiesDlg::OnOK() {
  char text[fade::kDurationRead + 1];
  GetDlgItemText(kDurationField, text, sizeof text);
  float seconds = 0.0f;
  // A text that holds no number, or one that is not finite ("nan", "inf",
  // a value past the float range), keeps the duration.
  if (platform::ReadDecimal(text, &seconds) && std::isfinite(seconds)) m_seconds = seconds;
  EndDialog(IDOK);
}

void ShowFadeProperties(double* duration, COLORREF* colour) {
  if (!duration || !colour) return;
  RunPropertiesDialog<CFadePropertiesDlg>(
      [&](CFadePropertiesDlg& dialog) { dialog.SetValues(*duration, *colour); },
      [&](CFadePropertiesDlg& dialog) { dialog.GetValues(duration, colour); });
}

}  // namespace dravik
