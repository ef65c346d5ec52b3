#include "plugins/output_rule.h"

#include "dravik/platform/com_ptr.h"

namespace dravik::render {

bool OutputNeedsClearing(IDRVideoEffectPlugin* effect) {
  // Held to what each effect does by a test that runs every effect and
  // setting at odd sizes over outputs filled two ways.
  for (const IID* iid : {&IID_IVideoCrossFade, &IID_IVideoFadeIn, &IID_IVideoFadeOut,
                         &IID_IVideoChromaKey, &IID_IVideoWipe, &IID_IVideoWatermark}) {
    ComPtr<IUnknown> own;
    if (SUCCEEDED(effect->QueryInterface(*iid, own.PutVoid()))) return false;
  }
  return true;
}

}  // namespace dravik::render
