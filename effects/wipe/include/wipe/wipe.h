// VideoWipe: replaces clip A by clip B along one of thirteen patterns and
// cross-fades the audio.
#pragma once

#include "dravik/framework/effect.h"

namespace dravik {

class CVideoWipe : public EffectClass<CVideoWipe, IVideoWipe> {
 public:
  CVideoWipe();
  ~CVideoWipe() override;

  LONG m_wipeType = 1;       // WipeType code; outside 1..13 no pattern runs
  LONG m_tileSize = 40;      // checkerboard band height, shift and fill width
  LONG m_stripePeriod = 40;  // repeat of the checkerboard cells and blinds

 protected:
  HRESULT Process(const FrameObjects& objects, float curTime) override;
  void RunProperties() override;
};

HRESULT CreateVideoWipe(IUnknown* outer, REFIID iid, void** out);

}  // namespace dravik
