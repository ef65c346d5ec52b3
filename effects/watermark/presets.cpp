#include "watermark/settings.h"

namespace dravik {

void LoadPreset(int index, WatermarkSettings* settings) {
  // Callers pass 0..4; anything else falls back to the logo rather than
  // reading outside the table.
  if (index < 0 || index >= kWatermarkPresetCount) index = 0;
  *settings = g_watermarkPresets[index];
}

}  // namespace dravik
