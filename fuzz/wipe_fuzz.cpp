// ProcessFrame of the wipe: every pattern code, and codes outside them.
#include <limits>

#include "dravik/platform/com_ptr.h"
#include "frame_harness.h"
#include "fuzz_target.h"
#include "wipe/wipe.h"

namespace dravik::fuzz {

int RunOne(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  ComPtr<IDRVideoEffectPlugin> plugin;
  if (FAILED(CreateVideoWipe(nullptr, IID_IDRVideoEffectPlugin, plugin.PutVoid()))) return 0;
  const std::uint8_t code = in.Byte();
  LONG type = code % 16 - 1;  // -1 .. 14: the 13 patterns and a code on each side
  if (code >= 240) type = code & 1 ? std::numeric_limits<LONG>::min() : static_cast<LONG>(in.U32());
  static_cast<CVideoWipe*>(plugin.Get())->m_wipeType = type;
  DriveFrame(in, plugin.Get(), [](const long (&len)[kSlots], std::size_t frameBytes) {
    Reach r;
    r.bytes[kVideoA] = r.bytes[kVideoB] = r.bytes[kOutVideo] = frameBytes;
    r.bytes[kAudioA] = r.bytes[kAudioB] = r.bytes[kOutAudio] = Governed(len[kOutAudio], 2);
    return r;
  });
  return 0;
}

}  // namespace dravik::fuzz
