// The thirteen wipe patterns and the wipe's audio mix.
#include "suite_support.h"
#include "wipe/step.h"

namespace dravik::bench::suite {
namespace {

struct Pattern {
  std::int32_t code;
  const char* name;
  const char* peer;
  bool scaling;
};

// Each pattern's nearest xfade transition, chosen by the direction in which
// clip B enters on screen (checked on dumped frames, see bench/README.md).
constexpr Pattern kPatterns[] = {
    {wipe::kLeftToRight, "LeftToRight", "xfade.wiperight", false},
    {wipe::kRightToLeft, "RightToLeft", "xfade.wipeleft", false},
    {wipe::kTopToBottom, "TopToBottom", "xfade.wipedown", false},
    {wipe::kBottomToTop, "BottomToTop", "xfade.wipeup", false},
    {wipe::kCircleFromCenter, "CircleFromCenter", "xfade.circleopen", true},
    {wipe::kCircleToCenter, "CircleToCenter", "xfade.circleclose", false},
    {wipe::kCheckerboard, "Checkerboard", "", false},
    {wipe::kHorizontalBlind, "HorizontalBlind", "xfade.vuslice", false},
    {wipe::kVerticalBlind, "VerticalBlind", "xfade.hrslice", false},
    {wipe::kHorizontalPart, "HorizontalPart", "xfade.vertopen", false},
    {wipe::kVerticalPart, "VerticalPart", "xfade.horzopen", false},
    {wipe::kClockwiseDial, "ClockwiseDial", "xfade.radial", false},
    {wipe::kCounterClockwiseDial, "CounterClockwiseDial", "xfade.radial", false},
};

const bool registered = [] {
  for (const Pattern& pt : kPatterns) {
    const std::int32_t code = pt.code;
    // Every output pixel is read from A or from B, never both: one frame's
    // worth of input for the memcpy column.
    AddFrameCase({"Wipe", pt.name, 1, pt.peer, pt.scaling,
                  [code](const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, FrameSize s) {
                    // The frame step: its rows in bands on the module's pool
                    // where the case's thread count allows.
                    wipe::Step(kProgress, 1.0f, code, {}).Video(wipe::Frames{a, b, out, s.width, s.height});
                  },
                  [code](const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, FrameSize s) {
                    wipe::reference::RunPattern(code, wipe::Frames{a, b, out, s.width, s.height}, kProgress);
                  },
                  // Its floor: the lines of A and B its geometry takes pixels from.
                  std::string("Floor/Lines/Wipe/") + pt.name});
  }
  AddAudioCase({"Wipe", 2, [](const std::int16_t* a, const std::int16_t* b, std::int16_t* out, std::size_t n) {
                  wipe::MixAudio(a, b, out, n, kProgress);
                },
                {}});
  return true;
}();

}  // namespace
}  // namespace dravik::bench::suite
