// The effects' properties requests: each dialog edits copies and hands them
// back only when it ends with OK. The caller has selected the module's
// resources, where the templates live.
#include "dravik/dialogs/properties.h"

#include "dravik/dialogs/fade_dialog.h"
#include "dravik/dialogs/watermark_dialog.h"
#include "dravik/dialogs/wipe_dialog.h"

namespace dravik {

void ShowFadeProperties(double* duration, COLORREF* colour) {
  if (!duration || !colour) return;
  CFadePropertiesDlg dialog(nullptr);
  dialog.SetValues(*duration, *colour);
  if (dialog.DoModal() == IDOK) dialog.GetValues(duration, colour);
}

void ShowWipeProperties(double* duration, LONG* wipeType) {
  if (!duration || !wipeType) return;
  CWipePropertiesDlg dialog(nullptr);
  dialog.SetSeconds(*duration);
  dialog.SetTypeIndex(TypeToIndex(*wipeType));
  if (dialog.DoModal() == IDOK) {
    *duration = static_cast<double>(dialog.GetSeconds());
    *wipeType = IndexToType(dialog.GetTypeIndex());
  }
}

void ShowWatermarkProperties(WatermarkSettings* settings, double* duration) {
  if (!settings || !duration) return;
  CWatermarkPropertiesDlg dialog(nullptr);
  dialog.SetSettings(*settings);
  if (dialog.DoModal() == IDOK) {
    dialog.GetSettings(settings);
    *duration = settings->totalDuration;
  }
}

}  // namespace dravik
