// Where an effect lies on the host's timeline: which output frames pass a
// clip through and which run through the effect, and how long each frame's
// audio block is. Pure arithmetic on frame counts, no media.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

namespace dravik::render {

struct Rational {
  int num = 30;
  int den = 1;
  double Value() const { return static_cast<double>(num) / den; }
};

// The standard rate `rate` stands for when it lies within 0.04% of one (a
// whole number of frames a second, or an NTSC rate such as 30000/1001), so
// 29.97 and a rate measured from rounded timestamps play at 30000/1001;
// any other rate as it is, reduced. The margin is well under the 0.1% that
// parts 30 from 30000/1001.
Rational StandardRate(Rational rate);

// The rate a clip is meant to play at, from its base rate (the rate its
// timestamps are laid on; FFmpeg's guess, corrected by the codec's) and its
// average rate: the base rate when it is one a picture can have (1 to
// 240 fps, and not below the average, which would hold more frames than its
// grid), else the average, else 25. Dropped frames and a varying rate lower
// only the average.
Rational NominalRate(Rational base, Rational average);

// A frame rate as a user types it: "25", "30000/1001" or "29.97" (which is
// 30000/1001); false for anything else, or a rate outside (0, 1000].
bool ParseRate(const std::string& text, Rational* rate);

// What the effect reported.
struct EffectPlacement {
  bool twoClip = true;     // plug-in type: reads clip B as well as clip A
  double duration = 2.0;   // GetDuration
  double beginOffset = 0;  // GetEffectBeginOffset
  // GetEffectEndOffset; not a number when the effect left it unwritten.
  double endOffset = 0;
  // The setting that sets the duration, for the messages ("" when none does).
  std::string durationSetting = "duration";
};

// Where the user places the span, in place of the effect's own place.
struct UserPlacement {
  // Seconds on A's timeline where the span starts; NaN: where the effect's
  // offsets put it (the end of A, for the two-clip effects).
  double at = std::nan("");
  // A plays on after the span, in place of B.
  bool afterA = false;
};

// What one input frame becomes.
enum class FrameRole {
  Hidden,       // covered by the other clip: decoded for its audio position only
  PassThrough,  // the output frame is this frame unchanged
  Span,         // an input of the effect
};

struct Timeline {
  bool twoClip = true;
  std::int64_t aFrames = 0;
  std::int64_t bFrames = 0;
  std::int64_t spanStart = 0;   // output frame (and frame of A) where the span starts
  std::int64_t spanFrames = 0;  // frames in the span, handed to Start
  std::int64_t bStart = 0;      // output frame that shows frame 0 of B
  bool afterA = false;          // A, not B, plays on after the span
  std::int64_t outputFrames = 0;
  Rational fps;
  float totalTime = 0;  // handed to Start: the time of the span's last frame

  bool InSpan(std::int64_t out) const { return out >= spanStart && out < spanStart + spanFrames; }
  // Frames read of A: up to the span's end when B plays on after it.
  std::int64_t FramesReadOfA() const { return twoClip && !afterA ? spanStart + spanFrames : aFrames; }
  // Whether output frame `out` outside the span comes from B.
  bool FromB(std::int64_t out) const { return twoClip && !afterA && out >= spanStart; }
  FrameRole RoleOfA(std::int64_t a) const;
  FrameRole RoleOfB(std::int64_t b) const;
  // The output frame a frame of A or B is aligned with (also when hidden).
  std::int64_t OutputOfA(std::int64_t a) const { return a; }
  std::int64_t OutputOfB(std::int64_t b) const { return bStart + b; }
  // curTime of the k-th frame of the span: its real time from the span's
  // start, so the first frame is at 0 and the last at totalTime.
  float CurTime(std::int64_t k) const;
};

// Plans the timeline, or returns false with one clear line in `error` when
// a clip is too short for the span or the span holds fewer than two frames.
bool PlanTimeline(const EffectPlacement& effect, std::int64_t aFrames, std::int64_t bFrames,
                  Rational fps, Timeline* out, std::string* error,
                  const UserPlacement& user = UserPlacement{});

// Audio samples (per channel) that come before output frame `frame` at the
// given rate; the block of frame n is Before(n + 1) - Before(n) long, so the
// blocks add up exactly to the clip's length.
std::int64_t SamplesBefore(std::int64_t frame, int sampleRate, Rational fps);

}  // namespace dravik::render
