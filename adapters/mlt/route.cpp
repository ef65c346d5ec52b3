#include "adapters/mlt/route.h"

#include <cstring>

#include "adapters/layout.h"
#include "chromakey_overlay/step.h"
#include "crossfade/step.h"
#include "fade/step.h"
#include "watermark/step.h"
#include "wipe/step.h"

namespace dravik::adapters::mlt {

namespace {

// The wipe's cell settings, which no dialog changes.
constexpr wipe::Tiling kTiling{};


}  // namespace

void SetTimes(Job* job, long position, long length, double fps) {
  if (length < 2) {
    position = 1;
    length = 2;
  }
  if (job->effect == Effect::kWatermark) {
    job->curTime = static_cast<float>(static_cast<double>(position) / fps);
    job->totalTime = static_cast<float>(static_cast<double>(length - 1) / fps);
  } else {
    // Whole frames are exact in single precision, so the effect's quotient
    // is the correctly rounded position / (length - 1).
    job->curTime = static_cast<float>(position);
    job->totalTime = static_cast<float>(length - 1);
  }
}


bool WritesApart(Effect effect) { return effect == Effect::kWipe || effect == Effect::kWatermark; }

void Video(const Job& job, const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
           int width, int height) {
  if (width <= 0 || height <= 0) return;
  const std::size_t rowBytes = 3 * static_cast<std::size_t>(width);
  const std::size_t rows = static_cast<std::size_t>(height);
  const std::size_t n = rowBytes * rows;
  // The byte-wise and pixel-wise effects do not care which row comes
  // first; only the channel order of their colour does.
  const std::uint32_t colour = ForRedFirst(job.colour);
  switch (job.effect) {
    case Effect::kCrossFade:
      crossfade::Step(job.curTime, job.totalTime, colour).Video(a, b, out, n);
      return;
    case Effect::kFadeIn:
    case Effect::kFadeOut: {
      const auto direction =
          job.effect == Effect::kFadeIn ? fade::Direction::kIn : fade::Direction::kOut;
      fade::Step(direction, job.curTime, job.totalTime, colour).Video(a, out, n / 3);
      return;
    }
    case Effect::kChromaKey:
      chromakey::Step(job.curTime, job.totalTime).Video(a, out, n);
      return;
    case Effect::kWipe: {
      // The patterns count rows from the bottom: the frames are walked from
      // their last row up.
      const std::size_t last = rowBytes * (rows - 1);
      const std::ptrdiff_t up = -static_cast<std::ptrdiff_t>(rowBytes);
      const wipe::Step step(job.curTime, job.totalTime, job.pattern, kTiling);
      if (!step.Video({a + last, b + last, out + last, width, height, up})) {
        std::memcpy(out, a, n);  // no pattern: clip A as it is
      }
      return;
    }
    case Effect::kWatermark:
      break;
  }
  // The watermark places its rectangle and samples its rows from the
  // bottom row up: it walks the frames from their last row up as well.
  const std::size_t last = rowBytes * (rows - 1);
  watermark::Step(job.watermark, job.curTime, job.totalTime)
      .Video(a + last, b + last, out + last, n, width, height,
             -static_cast<std::ptrdiff_t>(rowBytes));
}

void Audio(const Job& job, const std::int16_t* a, const std::int16_t* b, std::int16_t* out,
           std::size_t samples) {
  switch (job.effect) {
    case Effect::kCrossFade:
      crossfade::Step(job.curTime, job.totalTime, 0).Audio(a, b, out, samples);
      return;
    case Effect::kWipe:
      wipe::Step(job.curTime, job.totalTime, job.pattern, kTiling).Audio(a, b, out, samples);
      return;
    case Effect::kFadeIn:
    case Effect::kFadeOut: {
      const auto direction =
          job.effect == Effect::kFadeIn ? fade::Direction::kIn : fade::Direction::kOut;
      fade::Step(direction, job.curTime, job.totalTime, 0).Audio(a, out, samples);
      return;
    }
    case Effect::kWatermark:  // clip A's audio, as it is
      watermark::Step(job.watermark, job.curTime, job.totalTime).Audio(a, out, samples);
      return;
    case Effect::kChromaKey:  // no audio step
      return;
  }
}

bool AudioReadsB(Effect effect) { return effect == Effect::kCrossFade || effect == Effect::kWipe; }

bool AudioChangesA(Effect effect) {
  return effect != Effect::kWatermark && effect != Effect::kChromaKey;
}

}  // namespace dravik::adapters::mlt
