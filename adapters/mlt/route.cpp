#include "route.h"

#include "adapters/common/layout.h"
#include "chromakey_overlay/step.h"
#include "crossfade/step.h"
#include "fade/step.h"
#include "watermark/step.h"
#include "wipe/step.h"

namespace dravik::adapters::mlt {

namespace {

// The wipe's cell settings, which no dialog changes.
constexpr wipe::Tiling kTiling{};

bool NeedsRowOrder(Effect effect) { return effect == Effect::kWipe || effect == Effect::kWatermark; }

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

std::size_t ScratchBytes(const Job& job, int width, int height) {
  if (!NeedsRowOrder(job.effect) || width <= 0 || height <= 0) return 0;
  return 3 * 3 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

void Video(const Job& job, std::uint8_t* a, const std::uint8_t* b, int width, int height,
           std::uint8_t* scratch) {
  if (width <= 0 || height <= 0) return;
  const std::size_t rowBytes = 3 * static_cast<std::size_t>(width);
  const std::size_t rows = static_cast<std::size_t>(height);
  const std::size_t n = rowBytes * rows;
  // The byte-wise and pixel-wise effects do not care which row comes
  // first; only the channel order of their colour does.
  const std::uint32_t colour = ForRedFirst(job.colour);
  switch (job.effect) {
    case Effect::kCrossFade:
      crossfade::Step(job.curTime, job.totalTime, colour).Video(a, b, a, n);
      return;
    case Effect::kFadeIn:
    case Effect::kFadeOut: {
      const auto direction =
          job.effect == Effect::kFadeIn ? fade::Direction::kIn : fade::Direction::kOut;
      fade::Step(direction, job.curTime, job.totalTime, colour).Video(a, a, n / 3);
      return;
    }
    case Effect::kChromaKey:
      chromakey::Step(job.curTime, job.totalTime).Video(a, a, n);
      return;
    case Effect::kWipe:
    case Effect::kWatermark:
      break;
  }
  // The wipe's patterns and the watermark's rectangle are placed with row 0
  // at the bottom: the frames are turned into that order and the result
  // turned back. Both steps write an output apart from their inputs.
  std::uint8_t* lowA = scratch;
  std::uint8_t* lowB = scratch + n;
  std::uint8_t* lowOut = scratch + 2 * n;
  CopyRowsReversed(a, lowA, rowBytes, rows);
  CopyRowsReversed(b, lowB, rowBytes, rows);
  if (job.effect == Effect::kWipe) {
    const wipe::Step step(job.curTime, job.totalTime, job.pattern, kTiling);
    if (!step.Video({lowA, lowB, lowOut, width, height})) return;
  } else {
    watermark::Step(job.watermark, job.curTime, job.totalTime)
        .Video(lowA, lowB, lowOut, n, width, height);
  }
  CopyRowsReversed(lowOut, a, rowBytes, rows);
}

void Audio(const Job& job, std::int16_t* a, const std::int16_t* b, std::size_t samples) {
  switch (job.effect) {
    case Effect::kCrossFade:
      crossfade::Step(job.curTime, job.totalTime, 0).Audio(a, b, a, samples);
      return;
    case Effect::kWipe:
      wipe::Step(job.curTime, job.totalTime, job.pattern, kTiling).Audio(a, b, a, samples);
      return;
    case Effect::kFadeIn:
    case Effect::kFadeOut: {
      const auto direction =
          job.effect == Effect::kFadeIn ? fade::Direction::kIn : fade::Direction::kOut;
      fade::Step(direction, job.curTime, job.totalTime, 0).Audio(a, a, samples);
      return;
    }
    case Effect::kWatermark:  // clip A's audio, as it is
    case Effect::kChromaKey:  // no audio step
      return;
  }
}

bool AudioReadsB(Effect effect) { return effect == Effect::kCrossFade || effect == Effect::kWipe; }

bool AudioChangesA(Effect effect) {
  return effect != Effect::kWatermark && effect != Effect::kChromaKey;
}

}  // namespace dravik::adapters::mlt
