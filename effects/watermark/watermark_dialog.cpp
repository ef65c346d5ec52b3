/*
 * Edits a copy of the watermark settings in a dialog. ShowWatermarkProperties seeds that copy
 * through SetSettings; once the window is shown, OnShowWindow measures it and calls SetSettings
 * again to fill the controls. Choosing an effect replaces the copy with a preset, while typed
 * numbers stay in the controls until OnOK reads and clamps them. The caller's record and duration
 * are written from the copy by the second callback given to RunPropertiesDialog.
 */
#include "watermark/watermark_dialog.h"

#include <cstdio>
#include <limits>

#include "dravik/framework/properties.h"
#include "dravik/platform/decimal_text.h"
#include "watermark/description.h"

namespace dravik {

using platform::AfxMessageBox;
using platform::CButton;
using platform::CComboBox;
using platform::CWnd;

namespace {
constexpr int kAlpha1 = IDC_WATERMARK_ALPHA1;
constexpr int kAlpha2 = IDC_WATERMARK_ALPHA2;
constexpr int kScale1 = IDC_WATERMARK_SCALE1;
constexpr int kScale2 = IDC_WATERMARK_SCALE2;
constexpr int kCenter1X = IDC_WATERMARK_CENTER1_X;
constexpr int kCenter1Y = IDC_WATERMARK_CENTER1_Y;
constexpr int kCenter2X = IDC_WATERMARK_CENTER2_X;
constexpr int kCenter2Y = IDC_WATERMARK_CENTER2_Y;
constexpr int kSecondIsPrimary = IDC_WATERMARK_SECOND_IS_PRIMARY;
constexpr int kTotalDuration = IDC_WATERMARK_TOTAL_DURATION;
constexpr int kFadeDuration = IDC_WATERMARK_FADE_DURATION;
constexpr int kRotationX = IDC_WATERMARK_ROTATION_X;
constexpr int kRotationY = IDC_WATERMARK_ROTATION_Y;
constexpr int kCustomize = IDC_WATERMARK_CUSTOMIZE;
constexpr int kEffectList = IDC_WATERMARK_EFFECT;
}  // namespace

CWatermarkPropertiesDlg::CWatermarkPropertiesDlg(CWnd* parent) : CDialog(IDD, parent) {
  LoadPreset(0, &m_settings);
}

const CWatermarkPropertiesDlg::CommandEntry* CWatermarkPropertiesDlg::GetCommandMap() const {
  static const CommandEntry map[] = {
      {CBN_SELCHANGE, kEffectList,
       static_cast<CommandHandler>(&CWatermarkPropertiesDlg::OnSelchangeEffect)},
      {BN_CLICKED, kCustomize,
       static_cast<CommandHandler>(&CWatermarkPropertiesDlg::OnCustomizeClicked)},
      {0, 0, nullptr},
  };
  return map;
}

void CWatermarkPropertiesDlg::SetSettings(const WatermarkSettings& settings) {
  m_settings = settings;
  m_effectIndex = settings.effectIndex;
  // Without a window only the two members are set; OnShowWindow calls again later to fill the
  // controls.
  if (!GetSafeHwnd()) return;
  SetNumberField(kAlpha1, m_settings.alpha1);
  SetNumberField(kAlpha2, m_settings.alpha2);
  SetNumberField(kFadeDuration, m_settings.fadeDuration);
  SetNumberField(kTotalDuration, m_settings.totalDuration);
  SetNumberField(kScale1, m_settings.scale1);
  SetNumberField(kScale2, m_settings.scale2);
  SetNumberField(kCenter1X, m_settings.center1X);
  SetNumberField(kCenter1Y, m_settings.center1Y);
  SetNumberField(kCenter2X, m_settings.center2X);
  SetNumberField(kCenter2Y, m_settings.center2Y);
  char text[32];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(m_settings.rotationX));
  SetDlgItemText(kRotationX, text);
  std::snprintf(text, sizeof text, "%d", static_cast<int>(m_settings.rotationY));
  SetDlgItemText(kRotationY, text);
  CheckDlgButton(kSecondIsPrimary, m_settings.secondIsPrimary != 0 ? BST_CHECKED : BST_UNCHECKED);
  SetCustomizeState(m_settings.customize);
}

void CWatermarkPropertiesDlg::GetSettings(WatermarkSettings* settings) const {
  if (settings) *settings = m_settings;
}

void CWatermarkPropertiesDlg::SetEffectIndex(LONG index) {
  m_effectIndex = index;
  // Before the first showing the index is just remembered, and OnShowWindow applies it.
  if (!m_controlsReady) return;
  if (auto* list = dynamic_cast<CComboBox*>(GetDlgItem(kEffectList))) list->SetCurSel(index);
}

void CWatermarkPropertiesDlg::SetCustomizeState(bool flag) {
  if (auto* box = dynamic_cast<CButton*>(GetDlgItem(kCustomize))) box->SetCheck(flag ? 1 : 0);
  // Only width and height are taken from the rectangles: SWP_NOMOVE makes the zero position
  // ignored, so the dialog stays where the user put it.
  const RECT& size = flag ? m_fullRect : m_compactRect;
  SetWindowPos(nullptr, 0, 0, size.right - size.left, size.bottom - size.top,
               SWP_NOMOVE | SWP_NOZORDER);
}

void CWatermarkPropertiesDlg::SetNumberField(int id, double value) {
  char text[256];
  // The format keeps six decimals, so 0.1234567 is shown as 0.123457 and OnOK reads back the
  // rounded figure.
  std::snprintf(text, sizeof text, "%f", value);
  SetDlgItemText(id, text);
}

double CWatermarkPropertiesDlg::GetNumberField(int id) const {
  const CWnd* field = GetDlgItem(id);
  if (!field) return std::numeric_limits<double>::quiet_NaN();
  const std::string text = field->GetWindowText();
  double value = 0.0;
  // A field without a number reads as not a number, which the range check
  // then replaces by the lower bound, with a message.
  if (!platform::ReadDecimal(text, &value)) return std::numeric_limits<double>::quiet_NaN();
  return value;
}

void CWatermarkPropertiesDlg::ClampToRange(double& value, double min, double max) {
  // Written as a negation because every ordered comparison with NaN is false: value < min would
  // let NaN through, while this form turns it into min. With a range of 0 to 1, 1.5 becomes 1 and
  // NaN becomes 0, each with one message.
  if (!(value >= min)) {
    value = min;
    AfxMessageBox(kClampMessage, MB_OK);
  }
  if (value > max) {
    value = max;
    AfxMessageBox(kClampMessage, MB_OK);
  }
}

void CWatermarkPropertiesDlg::OnShowWindow(BOOL show, UINT status) {
  CDialog::OnShowWindow(show, status);
  if (!show) return;
  m_controlsReady = true;
  // The dialog is first shown at its template size: that is the expanded one.
  GetWindowRect(&m_fullRect);
  m_compactRect = m_fullRect;
  if (CWnd* ok = GetDlgItem(IDOK)) {
    RECT button;
    ok->GetWindowRect(&button);
    // Both rectangles are in screen coordinates, so the compact window ends 10 pixels under the OK
    // button: a dialog top at 100 and a button bottom at 300 give a height of 210.
    m_compactRect.bottom = button.bottom + 10;
  }
  // Needs both rectangles measured, since it ends in SetCustomizeState, which resizes the window
  // to one of them.
  SetSettings(m_settings);
  SetEffectIndex(m_effectIndex);
}

void CWatermarkPropertiesDlg::OnSelchangeEffect() {
  auto* list = dynamic_cast<CComboBox*>(GetDlgItem(kEffectList));
  if (!list) return;
  const int index = list->GetCurSel();
  // An empty selection gives a negative index, and the settings then stay as they are; LoadPreset
  // would turn it into preset 0.
  if (index < 0 || index >= kWatermarkPresetCount) return;
  LoadPreset(index, &m_settings);
  SetSettings(m_settings);
  // A new choice always collapses; the preset's own customize value stays
  // in the record.
  SetCustomizeState(false);
}

void CWatermarkPropertiesDlg::OnCustomizeClicked() {
  auto* box = dynamic_cast<CButton*>(GetDlgItem(kCustomize));
  if (!box) return;
  const bool flag = box->GetCheck() != 0;
  // Stored at once, as OnOK does not read this box.
  m_settings.customize = flag;
  SetCustomizeState(flag);
}

void CWatermarkPropertiesDlg::OnPaint() {
  PAINTSTRUCT paint;
  // The BeginPaint and EndPaint pair validates the update region; without it Windows would keep
  // sending WM_PAINT.
  BeginPaint(&paint);
  EndPaint(&paint);
}

void CWatermarkPropertiesDlg::OnOK() {
  m_settings.alpha1 = GetNumberField(kAlpha1);
  m_settings.alpha2 = GetNumberField(kAlpha2);
  m_settings.scale1 = GetNumberField(kScale1);
  m_settings.scale2 = GetNumberField(kScale2);
  m_settings.fadeDuration = GetNumberField(kFadeDuration);
  m_settings.totalDuration = GetNumberField(kTotalDuration);
  m_settings.center1X = GetNumberField(kCenter1X);
  m_settings.center1Y = GetNumberField(kCenter1Y);
  m_settings.center2X = GetNumberField(kCenter2X);
  m_settings.center2Y = GetNumberField(kCenter2Y);
  // GetDlgItemInt gives 0 for text that is not a number, and TRUE allows a minus sign.
  m_settings.rotationX = static_cast<std::int32_t>(GetDlgItemInt(kRotationX, nullptr, TRUE));
  m_settings.rotationY = static_cast<std::int32_t>(GetDlgItemInt(kRotationY, nullptr, TRUE));
  if (auto* box = dynamic_cast<CButton*>(GetDlgItem(kSecondIsPrimary)))
    m_settings.secondIsPrimary = box->GetCheck() ? 1 : 0;

  // The ranges are the description's, in its order: the fractions, the
  // total duration, then the fade duration up to the total as just clamped.
  description::ForEachRange(watermark::kSettings, [&](const description::Setting& s,
                                                      const description::Setting* boundBy) {
    // Each store lands before the next setting is loaded, so a bound reads the corrected value:
    // with an accepted total of 2 and a fade typed as 3, the fade becomes 2.
    double value = s.load(&m_settings);
    ClampToRange(value, s.min, boundBy ? boundBy->load(&m_settings) : s.max);
    s.store(&m_settings, value);
  });
  EndDialog(IDOK);
}

void ShowWatermarkProperties(WatermarkSettings* settings, double* duration) {
  if (!settings || !duration) return;
  RunPropertiesDialog<CWatermarkPropertiesDlg>(
      [&](CWatermarkPropertiesDlg& dialog) { dialog.SetSettings(*settings); },
      [&](CWatermarkPropertiesDlg& dialog) {
        // The order matters: the duration is taken from the record GetSettings has just filled, so
        // the clamped total reaches both.
        dialog.GetSettings(settings);
        *duration = settings->totalDuration;
      });
}

}  // namespace dravik
