// The MLT route of every effect: frames as MLT hands them over (rgb24, top
// row first, rows of exactly 3 x W bytes) and interleaved 16-bit audio, run
// through the effects' own frame steps. Nothing here knows MLT itself, so
// the benchmarks time exactly what the module runs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "watermark/settings.h"

namespace dravik::adapters::mlt {

enum class Effect { kCrossFade, kWipe, kWatermark, kFadeIn, kFadeOut, kChromaKey };

// One frame's work, taken from the service's properties and the frame's
// position when MLT asks the service for the frame; the image and audio
// calls that follow, maybe on other threads, read only this.
struct Job {
  Effect effect = Effect::kCrossFade;
  // The host's times, in the unit the effect measures them in: frames for
  // the effects whose progress is curTime / totalTime, seconds for the
  // watermark, whose animation length is in seconds.
  float curTime = 0;
  float totalTime = 1;
  std::uint32_t colour = 0;  // 0x00BBGGRR as the user chose it
  std::int32_t pattern = 1;  // the wipe's code, 1..13
  WatermarkSettings watermark{};
};

// The host's times of frame `position` of a span of `length` frames at
// `fps` frames a second: the first frame is the effect's start and the
// last its end, progress = position / (length - 1). A span of one frame
// shows the end.
void SetTimes(Job* job, long position, long length, double fps);

// Whether the effect's output is a frame apart from both inputs; the others
// work in clip A's frame itself.
bool WritesApart(Effect effect);

// One frame: `a` is clip A's frame, `b` clip B's (the logo for the
// watermark filter), unused by the one-clip effects, and `out` the output,
// which is `a` itself unless WritesApart. Every step walks MLT's rows as
// they lie, the wipe and the watermark from the last row up: no frame is
// copied on the way.
void Video(const Job& job, const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
           int width, int height);

// One audio block: clip A's `a` and clip B's `b` (unused by the one-clip
// effects) of as many samples into `out`, which may be either of them.
void Audio(const Job& job, const std::int16_t* a, const std::int16_t* b, std::int16_t* out,
           std::size_t samples);

// Whether the effect's audio step reads clip B, and whether it changes
// clip A's audio at all.
bool AudioReadsB(Effect effect);
bool AudioChangesA(Effect effect);

}  // namespace dravik::adapters::mlt
