// The watermark's settings record and its five ready-made animations.
#pragma once

#include <cstdint>

namespace dravik {

// A plain value, copied whole between the effect, the preset table and the
// properties dialog; the field order is fixed. Fixed-width fields keep the
// kernels that read it free of the platform's types.
struct WatermarkSettings {
  double alpha1;    // opacity at the start of the animation
  double alpha2;    // opacity at its end
  double scale1;    // size at the start, fraction of the frame
  double scale2;    // size at the end
  double center1X;  // placement at the start, 0 left .. 1 right
  double center1Y;  // 0 first rows .. 1 last rows
  double center2X;  // placement at the end
  double center2Y;
  std::int32_t rotationX;        // whole turns that narrow and mirror the width
  std::int32_t rotationY;        // whole turns that narrow and mirror the height
  double fadeDuration;           // animation length in seconds
  double totalDuration;          // effect length in seconds
  std::int32_t secondIsPrimary;  // not 0: videoB is the background, videoA the watermark
  bool customize;                // the dialog opens expanded; compositing ignores it
  std::int32_t effectIndex;      // preset the values came from; compositing ignores it
};

inline constexpr int kWatermarkPresetCount = 5;

// "Watermark Logo", "Spin In", "Spin Out", "Shrink to Center",
// "Grow from Center", in the order of the dialog's list. Constant data in
// the header, so that hosts and editors' tables read the same records.
inline constexpr WatermarkSettings g_watermarkPresets[kWatermarkPresetCount] = {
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

// Copies preset `index` (0..4) whole into `*settings`.
void LoadPreset(int index, WatermarkSettings* settings);

}  // namespace dravik
