/*
 * Shows the wipe's duration and pattern in a dialog and takes the edited values back. The setters
 * store a value first and touch the controls only once the window has been shown, so they can be
 * called before it exists. OnOK reads the controls into the members, from which ShowWipeProperties
 * then writes the caller's variables.
 */
#include "wipe/wipe_dialog.h"

#include <cmath>
#include <cstdio>

#include "dravik/framework/properties.h"
#include "dravik/platform/decimal_text.h"
#include "wipe/description.h"

namespace dravik {

using platform::CComboBox;
using platform::CWnd;

namespace {
constexpr int kTypeList = IDC_WIPE_TYPE;
constexpr int kDurationField = IDC_WIPE_DURATION;
}  // namespace

// List entry k is pattern code k + the first code.
LONG TypeToIndex(LONG code) { return wipe::IsWipeType(code) ? code - wipe::kFirstPattern : -1; }
// An index of -1, which TypeToIndex gives for a code outside the patterns, comes back as 0, so the
// round trip does not keep such a code.
LONG IndexToType(LONG index) {
  return index >= 0 && index < wipe::kPatternCount ? index + wipe::kFirstPattern : 0;
}

CWipePropertiesDlg::CWipePropertiesDlg(CWnd* parent) : CDialog(IDD, parent) {}

void CWipePropertiesDlg::SetSeconds(double value) {
  m_seconds = static_cast<float>(value);
  if (!m_controlsReady) return;
  char text[64];
  std::snprintf(text, sizeof text, "%f", value);
  SetDlgItemText(kDurationField, text);
}

void CWipePropertiesDlg::SetTypeIndex(LONG index) {
  m_typeIndex = index;
  if (!m_controlsReady) return;
  if (auto* list = dynamic_cast<CComboBox*>(GetDlgItem(kTypeList))) list->SetCurSel(index);
}

void CWipePropertiesDlg::OnShowWindow(BOOL show, UINT status) {
  CDialog::OnShowWindow(show, status);
  if (!show) return;
  // Set before the two setters run, which would otherwise return before filling their controls.
  m_controlsReady = true;
  SetSeconds(m_seconds);
  SetTypeIndex(m_typeIndex);
}

void CWipePropertiesDlg::OnOK() {
  // One more than the characters read, for the closing zero.
  char text[wipe::kDurationRead + 1];
  GetDlgItemText(kDurationField, text, sizeof text);
  float seconds = 0.0f;
  // A text that holds no number, or one that is not finite, keeps the
  // duration as it was shown.
  if (platform::ReadDecimal(text, &seconds) && std::isfinite(seconds)) m_seconds = seconds;
  if (auto* list = dynamic_cast<CComboBox*>(GetDlgItem(kTypeList))) m_typeIndex = list->GetCurSel();
  EndDialog(IDOK);
}

void ShowWipeProperties(double* duration, LONG* wipeType) {
  if (!duration || !wipeType) return;
  RunPropertiesDialog<CWipePropertiesDlg>(
      [&](CWipePropertiesDlg& dialog) {
        dialog.SetSeconds(*duration);
        dialog.SetTypeIndex(TypeToIndex(*wipeType));
      },
      [&](CWipePropertiesDlg& dialog) {
        *duration = static_cast<double>(dialog.GetSeconds());
        *wipeType = IndexToType(dialog.GetTypeIndex());
      });
}

}  // namespace dravik
