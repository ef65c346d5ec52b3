// VideoChromaKey (clip A scaled up out of black by the progress) and
// VideoOverlay (a frame step that leaves every buffer as it is). Neither
// has settings or a properties dialog.
#pragma once

#include "dravik/framework/effect.h"

namespace dravik {

class CVideoChromaKey : public EffectClass<CVideoChromaKey, IVideoChromaKey> {
 public:
  CVideoChromaKey();

 protected:
  HRESULT Process(const FrameObjects& objects, float curTime) override;
  HRESULT EffectEntryIcon(IUnknown** icon) override;
};

class CVideoOverlay : public EffectClass<CVideoOverlay, IVideoOverlay> {
 public:
  CVideoOverlay();

 protected:
  HRESULT Process(const FrameObjects& objects, float curTime) override;
  HRESULT EffectEntryIcon(IUnknown** icon) override;
};

HRESULT CreateVideoChromaKey(IUnknown* outer, REFIID iid, void** out);
HRESULT CreateVideoOverlay(IUnknown* outer, REFIID iid, void** out);

}  // namespace dravik
