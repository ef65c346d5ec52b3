// ProcessFrame of the fade in and the fade out, to black or to a colour.
#include "dravik/platform/com_ptr.h"
#include "fade/fade.h"
#include "frame_harness.h"
#include "fuzz_target.h"

namespace dravik::fuzz {

int RunOne(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  const bool fadeIn = in.Byte() & 1;
  ComPtr<IDRVideoEffectPlugin> plugin;
  const HRESULT made = fadeIn ? CreateVideoFadeIn(nullptr, IID_IDRVideoEffectPlugin, plugin.PutVoid())
                              : CreateVideoFadeOut(nullptr, IID_IDRVideoEffectPlugin, plugin.PutVoid());
  if (FAILED(made)) return 0;
  const std::uint8_t colour = in.Byte();
  static_cast<CVideoFadeBase*>(plugin.Get())->m_fadeColor = colour < 96 ? 0 : in.U32();
  DriveFrame(in, plugin.Get(), [](const long (&len)[kSlots], std::size_t) {
    // Clip B takes no part; the output's length counts whole pixels.
    Reach r;
    r.bytes[kVideoA] = r.bytes[kOutVideo] = Governed(len[kOutVideo], 3);
    r.bytes[kAudioA] = r.bytes[kOutAudio] = Governed(len[kOutAudio], 2);
    return r;
  });
  return 0;
}

}  // namespace dravik::fuzz
