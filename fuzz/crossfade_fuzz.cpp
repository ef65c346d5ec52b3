// ProcessFrame of the cross fade, straight and through a colour.
#include "crossfade/crossfade.h"
#include "dravik/platform/com_ptr.h"
#include "frame_harness.h"
#include "fuzz_target.h"

namespace dravik::fuzz {

int RunOne(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  ComPtr<IDRVideoEffectPlugin> plugin;
  if (FAILED(CreateVideoCrossFade(nullptr, IID_IDRVideoEffectPlugin, plugin.PutVoid()))) return 0;
  // Black blends straight; any other colour goes through it.
  const std::uint8_t colour = in.Byte();
  static_cast<CVideoCrossFade*>(plugin.Get())->m_fadeColor = colour < 96 ? 0 : in.U32();
  DriveFrame(in, plugin.Get(), [](const long (&len)[kSlots], std::size_t) {
    Reach r;
    r.bytes[kVideoA] = r.bytes[kVideoB] = r.bytes[kOutVideo] = Governed(len[kOutVideo], 1);
    r.bytes[kAudioA] = r.bytes[kAudioB] = r.bytes[kOutAudio] = Governed(len[kOutAudio], 2);
    return r;
  });
  return 0;
}

}  // namespace dravik::fuzz
