#include "timeline.h"

#include <cmath>
#include <cstdio>

namespace dravik::render {

namespace {
std::int64_t SecondsToFrames(double seconds, Rational fps) {
  return static_cast<std::int64_t>(std::llround(seconds * fps.num / fps.den));
}
std::string Seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g s", s);
  return buf;
}
}  // namespace

FrameRole Timeline::RoleOfA(std::int64_t a) const {
  if (InSpan(a)) return FrameRole::Span;
  if (a < spanStart) return FrameRole::PassThrough;
  // After the span a two-clip effect has handed over to B.
  return twoClip ? FrameRole::Hidden : FrameRole::PassThrough;
}

// Works on the aligned output frame. With bStart 60, spanStart 70 and 30 span frames, frame 5 of B
// is hidden, frame 10 opens the span and frame 40 passes through.
FrameRole Timeline::RoleOfB(std::int64_t b) const {
  const std::int64_t out = OutputOfB(b);
  if (InSpan(out)) return FrameRole::Span;
  return out < spanStart ? FrameRole::Hidden : FrameRole::PassThrough;
}

float Timeline::CurTime(std::int64_t k) const {
  return static_cast<float>(static_cast<double>(k) * fps.den / fps.num);
}

bool PlanTimeline(const EffectPlacement& effect, std::int64_t aFrames, std::int64_t bFrames,
                  Rational fps, Timeline* out, std::string* error) {
  Timeline t;
  t.twoClip = effect.twoClip;
  t.aFrames = aFrames;
  t.bFrames = effect.twoClip ? bFrames : 0;
  t.fps = fps;
  if (!(effect.duration > 0) || !std::isfinite(effect.duration)) {
    *error = "the effect's duration (" + Seconds(effect.duration) + ") leaves no span to render";
    return false;
  }
  t.spanFrames = SecondsToFrames(effect.duration, fps);
  if (t.spanFrames < 2) {
    *error = "the effect's duration (" + Seconds(effect.duration) + ") is shorter than two frames";
    return false;
  }
  if (aFrames < t.spanFrames) {
    *error = "clip A (" + Seconds(static_cast<double>(aFrames) * fps.den / fps.num) +
             ") is shorter than the effect's span (" + Seconds(effect.duration) + ")";
    return false;
  }
  if (effect.twoClip) {
    if (bFrames < t.spanFrames) {
      *error = "clip B (" + Seconds(static_cast<double>(bFrames) * fps.den / fps.num) +
               ") is shorter than the effect's span (" + Seconds(effect.duration) + ")";
      return false;
    }
    // Offsets count from the end of A. An effect that reports no overlap
    // (an offset of 0 or none) still needs both clips for its whole span,
    // so it overlaps the clips over its duration like the others.
    t.spanStart = effect.beginOffset < 0 ? aFrames + SecondsToFrames(effect.beginOffset, fps)
                                         : aFrames - t.spanFrames;
    t.bStart = effect.endOffset < 0 ? aFrames + SecondsToFrames(effect.endOffset, fps)
                                    : t.spanStart;
    if (t.spanStart < 0 || t.spanStart + t.spanFrames > aFrames) {
      *error = "clip A is too short for the effect's offsets";
      return false;
    }
    // B must be there for the whole span.
    if (t.bStart < 0 || t.bStart > t.spanStart || t.spanStart + t.spanFrames > t.bStart + bFrames) {
      *error = "clip B does not cover the effect's span";
      return false;
    }
    t.outputFrames = t.bStart + bFrames;
  } else {
    // A one-clip effect lies at the start of A (offset 0) or, with a
    // negative offset, that far before its end.
    t.spanStart = effect.beginOffset < 0 ? aFrames + SecondsToFrames(effect.beginOffset, fps)
                                         : SecondsToFrames(effect.beginOffset, fps);
    if (t.spanStart < 0) t.spanStart = 0;
    if (t.spanStart + t.spanFrames > aFrames) t.spanStart = aFrames - t.spanFrames;
    t.bStart = 0;
    t.outputFrames = aFrames;
  }
  t.totalTime = t.CurTime(t.spanFrames - 1);
  *out = t;
  return true;
}

std::int64_t SamplesBefore(std::int64_t frame, int sampleRate, Rational fps) {
  // frame * rate * den / num, exactly, in 128-bit arithmetic.
  const __int128 n = static_cast<__int128>(frame) * sampleRate * fps.den;
  // Rounds down: at 48000 Hz and 30000/1001, frames 1 and 2 start at 1601 and 3203, so the first
  // two blocks hold 1601 and 1602 samples.
  return static_cast<std::int64_t>(n / fps.num);
}

}  // namespace dravik::render
