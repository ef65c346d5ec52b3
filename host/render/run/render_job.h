// Opening the clips of a render.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "media/clip_reader.h"
#include "placement/fit.h"

namespace dravik::render {

// The clips of a render and the common frame rate, size and audio format.
// The frame is A's as shown; B is fitted into it by `fit`.
struct RenderInputs {
  std::unique_ptr<ClipReader> a, b;
  Rational fps;
  int width = 0, height = 0;
  Rational sar{1, 1};  // of the frame's pixels: A's
  Framing framingB;
  AudioFormat audio;
};
bool OpenInputs(const std::string& pathA, const std::string* pathB, RenderInputs* in,
                std::string* error, FitMode fit = FitMode::Pad);

}  // namespace dravik::render
