// Opening the clips of a render.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "media/clip_reader.h"
#include "media/output_options.h"
#include "placement/fit.h"
#include "placement/memory_budget.h"

namespace dravik::render {

// The clips of a render and the common frame rate, size and audio format.
// The frame is A's as shown; B is fitted into it by `fit`.
struct RenderInputs {
  std::unique_ptr<ClipReader> a, b;
  std::string pathA, pathB;
  Rational fps;
  int width = 0, height = 0;
  Rational sar{1, 1};  // of the frame's pixels: A's
  Framing framingB;
  AudioFormat audio;
  std::string soundFrom;  // the clip whose sound sets `audio` ("" for none)
};
bool OpenInputs(const std::string& pathA, const std::string* pathB, RenderInputs* in,
                std::string* error, FitMode fit = FitMode::Pad);

// What rendering the inputs into `out` will hold, from their declared sizes.
bool RenderDemand(const RenderInputs& in, const std::string& out, const OutputOptions& options,
                  MemoryDemand* demand, std::string* error);
// The queue depths and encoder threads of a render of the inputs within
// `budget`; sets options->maxEncoderThreads when the threads are bounded.
// False with one line naming the clip whose declared size cannot fit.
bool PlanRenderMemory(const RenderInputs& in, const std::string& out, std::uint64_t budget,
                      OutputOptions* options, MemoryPlan* plan, std::string* error);

}  // namespace dravik::render
