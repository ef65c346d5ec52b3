// How a picture of one shape is placed in a frame of another: pure
// arithmetic on sizes and pixel aspects, shared by every build of the host.
#pragma once

#include <string>

#include "placement/timeline.h"

namespace dravik::render {

// A rectangle of pixels; an empty one stands for the whole picture.
struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool Empty() const { return width <= 0 || height <= 0; }
};
// How a picture fills a frame: the part of it that is shown, scaled into a
// part of the frame; the rest of the frame is black.
struct Framing {
  Rect shown;  // in the picture
  Rect into;   // in the frame
  bool Whole() const { return shown.Empty() && into.Empty(); }
};

// How a picture of another shape goes into a frame: whole with black bars,
// filling it with the overflow cut off (centred), or stretched to it.
enum class FitMode { Pad, Crop, Stretch };
bool ParseFitMode(const std::string& text, FitMode* mode);
// Places a width x height picture whose pixels have aspect `sar` (width
// over height) in a frame with pixel aspect `frameSar`, keeping its shown
// shape. The same shape gives the whole frame; offsets are even, so 4:2:0
// frames take them exactly.
Framing FitPicture(int width, int height, Rational sar, int frameWidth, int frameHeight,
                   Rational frameSar, FitMode mode);

}  // namespace dravik::render
