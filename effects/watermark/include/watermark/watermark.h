// VideoWatermark: draws one clip, shrunk, placed, faded and turned, over
// the other.
#pragma once

#include "dravik/framework/effect.h"
#include "watermark/settings.h"

namespace dravik {

class CVideoWatermark : public EffectClass<CVideoWatermark, IVideoWatermark> {
 public:
  CVideoWatermark();

  // The offsets follow the record's length, not m_duration.
  HRESULT STDMETHODCALLTYPE GetEffectBeginOffset(double* offset) override;
  HRESULT STDMETHODCALLTYPE GetEffectEndOffset(double* offset) override;

  WatermarkSettings m_settings;

 protected:
  HRESULT Process(const FrameObjects& objects, float curTime) override;
  void RunProperties() override;
};

HRESULT CreateVideoWatermark(IUnknown* outer, REFIID iid, void** out);

}  // namespace dravik
