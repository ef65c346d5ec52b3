// ProcessFrame of the chroma key and of the overlay.
#include "chromakey_overlay/chromakey_overlay.h"
#include "dravik/platform/com_ptr.h"
#include "frame_harness.h"
#include "fuzz_target.h"

namespace dravik::fuzz {

int RunOne(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  const bool overlay = in.Byte() >= 192;
  ComPtr<IDRVideoEffectPlugin> plugin;
  const HRESULT made = overlay ? CreateVideoOverlay(nullptr, IID_IDRVideoEffectPlugin, plugin.PutVoid())
                               : CreateVideoChromaKey(nullptr, IID_IDRVideoEffectPlugin, plugin.PutVoid());
  if (FAILED(made)) return 0;
  DriveFrame(in, plugin.Get(), [overlay](const long (&)[kSlots], std::size_t frameBytes) {
    // The chroma key covers A's W x H in clip A and the output, no audio;
    // the overlay touches nothing.
    Reach r;
    if (!overlay) r.bytes[kVideoA] = r.bytes[kOutVideo] = frameBytes;
    return r;
  });
  return 0;
}

}  // namespace dravik::fuzz
