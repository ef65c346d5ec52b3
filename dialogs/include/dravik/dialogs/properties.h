// The effects' entry to their properties dialogs. Each runs its dialog
// modally with the module's resources selected and writes the edited values
// back only when the user confirms with OK.
#pragma once

#include "dravik/platform/com.h"

namespace dravik {

struct WatermarkSettings;  // effects/watermark/settings.h

// Cross fade, fade in and fade out: duration in seconds and fade colour.
void ShowFadeProperties(double* duration, COLORREF* colour);
// Wipe: duration in seconds and the WipeType code.
void ShowWipeProperties(double* duration, LONG* wipeType);
// Watermark: the whole settings record; `duration` becomes its totalDuration.
void ShowWatermarkProperties(WatermarkSettings* settings, double* duration);

}  // namespace dravik
