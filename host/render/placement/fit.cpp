/*
 * Works out where a picture lands in a frame by comparing both in the frame's pixels. One scale
 * makes the picture fit inside (pad) or cover the frame (crop). An empty Framing means whole
 * picture to whole frame, also for stretch and sizes not above zero.
 */
#include "placement/fit.h"

#include <algorithm>
#include <cmath>

namespace dravik::render {

bool ParseFitMode(const std::string& text, FitMode* mode) {
  if (text == "pad") *mode = FitMode::Pad;
  else if (text == "crop") *mode = FitMode::Crop;
  else if (text == "stretch") *mode = FitMode::Stretch;
  else return false;
  return true;
}

Framing FitPicture(int width, int height, Rational sar, int frameWidth, int frameHeight,
                   Rational frameSar, FitMode mode) {
  Framing f;
  if (mode == FitMode::Stretch || width <= 0 || height <= 0 || frameWidth <= 0 || frameHeight <= 0)
    return f;
  auto aspect = [](Rational r) { return r.num > 0 && r.den > 0 ? r.Value() : 1.0; };
  // The picture's width counted in the frame's pixels, at its own height.
  const double pw = width * aspect(sar) / aspect(frameSar), ph = height;
  // Nearest even size, capped at `most`, so an odd full size can still be reached and match as
  // whole.
  auto even = [](double v, int most) { return std::clamp(2 * static_cast<int>(std::lround(v / 2)), 1, most); };
  if (mode == FitMode::Pad) {
    const double s = std::min(frameWidth / pw, frameHeight / ph);
    const int w = even(pw * s, frameWidth), h = even(ph * s, frameHeight);
    if (w == frameWidth && h == frameHeight) return f;
    f.into = Rect{(frameWidth - w) / 2 / 2 * 2, (frameHeight - h) / 2 / 2 * 2, w, h};
  } else {
    // The part of the picture the frame holds when it covers the frame.
    const double s = std::max(frameWidth / pw, frameHeight / ph);
    // Dividing by pw and multiplying by width turns frame pixels back into the picture's own. A
    // square-pixel 1440x1080 picture in a 1920x1080 frame has s = 4/3 and shows 1440x810, at y =
    // 134 rather than 135.
    const int w = even(frameWidth / s * width / pw, width), h = even(frameHeight / s, height);
    if (w == width && h == height) return f;
    f.shown = Rect{(width - w) / 2 / 2 * 2, (height - h) / 2 / 2 * 2, w, h};
  }
  return f;
}

}  // namespace dravik::render
