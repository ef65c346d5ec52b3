#include "watermark/settings.h"

namespace dravik {

const WatermarkSettings g_watermarkPresets[kWatermarkPresetCount] = {
    // Watermark Logo: a still, half-transparent logo near the right edge.
    {0.0, 0.5, 0.25, 0.25, 0.9, 0.1, 0.9, 0.1, 0, 0, 3.0, 5.0, 0, false, 0},
    // Spin In
    {0.0, 1.0, 0.0, 1.0, 0.0, 1.0, 0.5, 0.5, 0, 2, 3.0, 3.0, 0, false, 1},
    // Spin Out
    {1.0, 0.0, 1.0, 0.0, 0.5, 0.5, 1.0, 0.0, 0, 2, 3.0, 3.0, 1, true, 2},
    // Shrink to Center
    {1.0, 0.0, 1.0, 0.0, 0.5, 0.5, 0.5, 0.5, 0, 0, 3.0, 3.0, 1, false, 3},
    // Grow from Center
    {0.0, 1.0, 0.0, 1.0, 0.5, 0.5, 0.5, 0.5, 0, 0, 3.0, 3.0, 0, false, 4},
};

void LoadPreset(int index, WatermarkSettings* settings) {
  // Callers pass 0..4; anything else falls back to the logo rather than
  // reading outside the table.
  if (index < 0 || index >= kWatermarkPresetCount) index = 0;
  *settings = g_watermarkPresets[index];
}

}  // namespace dravik
