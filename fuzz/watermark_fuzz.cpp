// ProcessFrame of the watermark: each preset, and records of any values.
#include <limits>

#include "dravik/platform/com_ptr.h"
#include "frame_harness.h"
#include "fuzz_target.h"
#include "watermark/watermark.h"

namespace dravik::fuzz {
namespace {

LONG Turns(Reader& in) {
  const std::uint8_t b = in.Byte();
  if (b < 224) return static_cast<LONG>(b % 9) - 4;
  if (b < 240) return b & 1 ? std::numeric_limits<LONG>::max() : std::numeric_limits<LONG>::min();
  return static_cast<LONG>(in.U32());
}

}  // namespace

int RunOne(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  ComPtr<IDRVideoEffectPlugin> plugin;
  if (FAILED(CreateVideoWatermark(nullptr, IID_IDRVideoEffectPlugin, plugin.PutVoid()))) return 0;
  WatermarkSettings& s = static_cast<CVideoWatermark*>(plugin.Get())->m_settings;
  LoadPreset(in.Byte() % kWatermarkPresetCount, &s);
  const std::uint8_t custom = in.Byte();
  if (custom >= 128) {
    for (double* d : {&s.alpha1, &s.alpha2, &s.scale1, &s.scale2, &s.center1X, &s.center1Y,
                      &s.center2X, &s.center2Y, &s.fadeDuration, &s.totalDuration}) {
      *d = in.Double();
    }
    s.rotationX = Turns(in);
    s.rotationY = Turns(in);
  }
  // Any value other than 0 swaps the roles of the clips.
  const std::uint8_t swap = in.Byte();
  s.secondIsPrimary = swap < 128 ? 0 : swap < 192 ? 1 : static_cast<LONG>(in.U32());
  const std::size_t primary = s.secondIsPrimary ? kVideoB : kVideoA;
  DriveFrame(in, plugin.Get(), [primary](const long (&len)[kSlots], std::size_t frameBytes) {
    // The background is copied over the output's length; the mark is read
    // inside A's W x H; audio A is copied to the output's length.
    Reach r;
    r.bytes[primary] = r.bytes[kOutVideo] = Governed(len[kOutVideo], 1);
    r.bytes[primary == kVideoA ? kVideoB : kVideoA] = frameBytes;
    r.bytes[kAudioA] = r.bytes[kOutAudio] = Governed(len[kOutAudio], 2);
    return r;
  });
  return 0;
}

}  // namespace dravik::fuzz
