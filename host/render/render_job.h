// Opening the clips of a render (and the options every command shares).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "clip_reader.h"
#include "options.h"
#include "pipeline.h"

namespace dravik::render {

// The clips of a render and the common frame rate, size and audio format.
struct RenderInputs {
  std::unique_ptr<ClipReader> a, b;
  Rational fps;
  int width = 0, height = 0;
  AudioFormat audio;
};
bool OpenInputs(const std::string& pathA, const std::string* pathB, RenderInputs* in,
                std::string* error);

}  // namespace dravik::render
