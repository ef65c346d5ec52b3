// The properties dialog of the watermark: a preset list and, expanded, every
// value of the settings record, forced into range on OK.
#pragma once

#include "dravik/platform/dialog.h"
#include "dravik/resources/ids.h"
#include "watermark/settings.h"

namespace dravik {

class CWatermarkPropertiesDlg : public platform::CDialog {
 public:
  enum { IDD = IDD_WATERMARK };
  explicit CWatermarkPropertiesDlg(platform::CWnd* parent = nullptr);

  void SetSettings(const WatermarkSettings& settings);
  void GetSettings(WatermarkSettings* settings) const;
  void SetEffectIndex(LONG index);
  void SetCustomizeState(bool flag);
  void SetNumberField(int id, double value);
  double GetNumberField(int id) const;
  // Forces value into min..max, telling the user of each correction.
  static void ClampToRange(double& value, double min, double max);

  // The message shown for each corrected value.
  static constexpr const char* kClampMessage = "Clamped value to allowed range - continuing";

 protected:
  void OnShowWindow(BOOL show, UINT status) override;
  void OnPaint() override;
  void OnOK() override;
  void OnSelchangeEffect();
  void OnCustomizeClicked();
  const CommandEntry* GetCommandMap() const override;

  LONG m_effectIndex = 0;
  bool m_controlsReady = false;
  WatermarkSettings m_settings;
  RECT m_fullRect{};
  RECT m_compactRect{};
};

// Runs the dialog on `*settings`; OK writes the edited record back and its
// totalDuration into `*duration`. Null pointers leave the dialog closed.
void ShowWatermarkProperties(WatermarkSettings* settings, double* duration);

}  // namespace dravik
