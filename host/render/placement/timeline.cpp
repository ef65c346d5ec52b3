#include "placement/timeline.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "placement/decimal.h"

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
// What to type for a span of `frames` frames at most (or at least).
std::string SpanHint(const EffectPlacement& effect, std::int64_t frames, Rational fps,
                     const char* bound) {
  if (effect.durationSetting.empty())
    return "; this effect's span is fixed, so give longer clips";
  char value[32];
  std::snprintf(value, sizeof value, "%g", static_cast<double>(frames) * fps.den / fps.num);
  return "; give a span of " + std::string(bound) + " " + value + " s with --set " +
         effect.durationSetting + "=SECONDS, or longer clips";
}
// A span put by --at where clip A ends before it does.
std::string AtPastEnd(double at, double duration, std::int64_t aFrames, std::int64_t spanFrames,
                      Rational fps) {
  const double step = static_cast<double>(fps.den) / fps.num;
  return "--at " + Seconds(at) + " puts the span (" + Seconds(duration) + ") past the end of clip A (" +
         Seconds(static_cast<double>(aFrames) * step) + "); give --at of at most " +
         Seconds(static_cast<double>(std::max<std::int64_t>(0, aFrames - spanFrames)) * step);
}
}  // namespace

FrameRole Timeline::RoleOfA(std::int64_t a) const {
  if (InSpan(a)) return FrameRole::Span;
  if (a < spanStart) return FrameRole::PassThrough;
  // After the span a two-clip effect has handed over to B, unless A plays on.
  return twoClip && !afterA ? FrameRole::Hidden : FrameRole::PassThrough;
}

FrameRole Timeline::RoleOfB(std::int64_t b) const {
  const std::int64_t out = OutputOfB(b);
  if (InSpan(out)) return FrameRole::Span;
  return out < spanStart ? FrameRole::Hidden : FrameRole::PassThrough;
}

float Timeline::CurTime(std::int64_t k) const {
  return static_cast<float>(static_cast<double>(k) * fps.den / fps.num);
}

bool PlanTimeline(const EffectPlacement& effect, std::int64_t aFrames, std::int64_t bFrames,
                  Rational fps, Timeline* out, std::string* error, const UserPlacement& user) {
  Timeline t;
  t.afterA = user.afterA && effect.twoClip;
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
    *error = "the effect's duration (" + Seconds(effect.duration) + ") is shorter than two frames" +
             SpanHint(effect, 2, fps, "at least");
    return false;
  }
  // The longest span both clips hold.
  const std::int64_t fits = effect.twoClip ? std::min(aFrames, bFrames) : aFrames;
  if (aFrames < t.spanFrames) {
    *error = "clip A (" + Seconds(static_cast<double>(aFrames) * fps.den / fps.num) +
             ") is shorter than the effect's span (" + Seconds(effect.duration) + ")" +
             SpanHint(effect, fits, fps, "at most");
    return false;
  }
  if (effect.twoClip) {
    if (bFrames < t.spanFrames) {
      *error = "clip B (" + Seconds(static_cast<double>(bFrames) * fps.den / fps.num) +
               ") is shorter than the effect's span (" + Seconds(effect.duration) + ")" +
               SpanHint(effect, fits, fps, "at most");
      return false;
    }
    // Offsets count from the end of A. An effect that reports no overlap
    // (an offset of 0 or none) still needs both clips for its whole span,
    // so it overlaps the clips over its duration like the others.
    if (!std::isnan(user.at)) {
      // B starts with the span, wherever on A it is put.
      t.spanStart = SecondsToFrames(user.at, fps);
      t.bStart = t.spanStart;
      if (t.spanStart + t.spanFrames > aFrames) {
        *error = AtPastEnd(user.at, effect.duration, aFrames, t.spanFrames, fps);
        return false;
      }
    } else {
      t.spanStart = effect.beginOffset < 0 ? aFrames + SecondsToFrames(effect.beginOffset, fps)
                                           : aFrames - t.spanFrames;
      t.bStart = effect.endOffset < 0 ? aFrames + SecondsToFrames(effect.endOffset, fps)
                                      : t.spanStart;
    }
    if (t.spanStart < 0 || t.spanStart + t.spanFrames > aFrames) {
      *error = "clip A is too short for the effect's offsets";
      return false;
    }
    // B must be there for the whole span.
    if (t.bStart < 0 || t.bStart > t.spanStart || t.spanStart + t.spanFrames > t.bStart + bFrames) {
      *error = "clip B does not cover the effect's span";
      return false;
    }
    if (t.afterA) {
      // B is read for the span alone; A plays to its end.
      t.bFrames = t.spanStart + t.spanFrames - t.bStart;
      t.outputFrames = aFrames;
    } else {
      t.outputFrames = t.bStart + bFrames;
    }
  } else {
    // A one-clip effect lies at the start of A (offset 0) or, with a
    // negative offset, that far before its end.
    t.spanStart = !std::isnan(user.at)     ? SecondsToFrames(user.at, fps)
                  : effect.beginOffset < 0 ? aFrames + SecondsToFrames(effect.beginOffset, fps)
                                           : SecondsToFrames(effect.beginOffset, fps);
    if (!std::isnan(user.at) && t.spanStart + t.spanFrames > aFrames) {
      *error = AtPastEnd(user.at, effect.duration, aFrames, t.spanFrames, fps);
      return false;
    }
    if (t.spanStart < 0) t.spanStart = 0;
    if (t.spanStart + t.spanFrames > aFrames) t.spanStart = aFrames - t.spanFrames;
    t.bStart = 0;
    t.outputFrames = aFrames;
  }
  t.totalTime = t.CurTime(t.spanFrames - 1);
  *out = t;
  return true;
}

namespace {
bool Reduced(std::int64_t num, std::int64_t den, Rational* out) {
  if (num <= 0 || den <= 0) return false;
  const std::int64_t g = std::gcd(num, den);
  num /= g;
  den /= g;
  if (num > INT_MAX || den > INT_MAX) return false;
  *out = Rational{static_cast<int>(num), static_cast<int>(den)};
  return true;
}
}  // namespace

Rational StandardRate(Rational rate) {
  const double v = rate.Value();
  const double margin = 4e-4;
  const double whole = std::round(v);
  if (whole >= 1 && std::fabs(v - whole) <= margin * whole)
    return Rational{static_cast<int>(whole), 1};
  for (int n : {15, 24, 30, 48, 60, 120, 240}) {
    const double ntsc = n * 1000.0 / 1001.0;
    if (std::fabs(v - ntsc) <= margin * ntsc) return Rational{n * 1000, 1001};
  }
  Rational r = rate;
  Reduced(rate.num, rate.den, &r);
  return r;
}

Rational NominalRate(Rational base, Rational average) {
  const bool hasAverage = average.num > 0 && average.den > 0;
  const bool baseUsable = base.num > 0 && base.den > 0 && base.Value() >= 1 &&
                          base.Value() <= 240 &&
                          (!hasAverage || base.Value() >= average.Value() * 0.99);
  if (baseUsable) return StandardRate(base);
  if (hasAverage && average.Value() <= 1000) return StandardRate(average);
  return Rational{25, 1};
}

bool ParseRate(const std::string& text, Rational* rate) {
  auto digits = [](const std::string& s) {
    return !s.empty() && s.size() <= 9 && s.find_first_not_of("0123456789") == std::string::npos;
  };
  Rational r;
  const std::size_t slash = text.find('/');
  if (slash != std::string::npos) {
    const std::string n = text.substr(0, slash), d = text.substr(slash + 1);
    if (!digits(n) || !digits(d) || !Reduced(std::stoll(n), std::stoll(d), &r)) return false;
  } else {
    // A decimal rate, exactly as typed: digits x 10^exponent.
    DecimalText parts;
    if (!SplitDecimal(text, &parts) || parts.negative || parts.digits.empty() ||
        parts.digits.size() > 12 || parts.exponent > 3 || parts.exponent < -12)
      return false;
    std::int64_t num = std::stoll(parts.digits), den = 1;
    for (std::int64_t e = parts.exponent; e > 0; --e) num *= 10;
    for (std::int64_t e = parts.exponent; e < 0; ++e) den *= 10;
    if (num > 1000 * den || !Reduced(num, den, &r)) return false;
  }
  if (r.Value() > 1000) return false;
  *rate = StandardRate(r);
  return true;
}

std::int64_t SamplesBefore(std::int64_t frame, int sampleRate, Rational fps) {
  // frame * rate * den / num, exactly, in 128-bit arithmetic.
  const __int128 n = static_cast<__int128>(frame) * sampleRate * fps.den;
  return static_cast<std::int64_t>(n / fps.num);
}

}  // namespace dravik::render
