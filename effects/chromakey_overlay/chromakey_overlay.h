// VideoChromaKey (clip A scaled up out of black by the progress) and
// VideoOverlay (a frame step that leaves every buffer as it is). Neither
// has settings or a properties dialog.
#pragma once

#include "dravik/framework/effect.h"

namespace dravik {

class CVideoChromaKey : public EffectBase,
                        public DispatchImpl<IVideoChromaKey, &IID_IVideoChromaKey> {
 public:
  static const InterfaceEntry* const kInterfaces;
  CVideoChromaKey();

 protected:
  HRESULT Process(IUnknown* videoA, IUnknown* videoB, IUnknown* audioA, IUnknown* audioB,
                  IUnknown* outVideo, IUnknown* outAudio, float curTime) override;
  HRESULT EffectEntryIcon(IUnknown** icon) override;
};

class CVideoOverlay : public EffectBase, public DispatchImpl<IVideoOverlay, &IID_IVideoOverlay> {
 public:
  static const InterfaceEntry* const kInterfaces;
  CVideoOverlay();

 protected:
  HRESULT Process(IUnknown* videoA, IUnknown* videoB, IUnknown* audioA, IUnknown* audioB,
                  IUnknown* outVideo, IUnknown* outAudio, float curTime) override;
  HRESULT EffectEntryIcon(IUnknown** icon) override;
};

HRESULT CreateVideoChromaKey(IUnknown* outer, REFIID iid, void** out);
HRESULT CreateVideoOverlay(IUnknown* outer, REFIID iid, void** out);

}  // namespace dravik
