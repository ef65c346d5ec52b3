// VideoFadeIn and VideoFadeOut: clip A up out of a colour and silence, or
// down into them.
#pragma once

#include "dravik/framework/effect.h"

namespace dravik {

// What the two fades share: the colour setting and the frame step; they
// differ only in their weight of clip A.
class CVideoFadeBase : public EffectBase {
 public:
  COLORREF m_fadeColor = 0;  // black

 protected:
  CVideoFadeBase(EffectKind kind, OffsetRule begin);
  virtual float WeightOfA(float curTime) const = 0;
  HRESULT Process(IUnknown* videoA, IUnknown* videoB, IUnknown* audioA, IUnknown* audioB,
                  IUnknown* outVideo, IUnknown* outAudio, float curTime) override;
  void RunProperties() override;
};

class CVideoFadeIn : public CVideoFadeBase, public DispatchImpl<IVideoFadeIn, &IID_IVideoFadeIn> {
 public:
  static const InterfaceEntry* const kInterfaces;
  CVideoFadeIn();

 protected:
  float WeightOfA(float curTime) const override;
};

class CVideoFadeOut : public CVideoFadeBase,
                      public DispatchImpl<IVideoFadeOut, &IID_IVideoFadeOut> {
 public:
  static const InterfaceEntry* const kInterfaces;
  CVideoFadeOut();

 protected:
  float WeightOfA(float curTime) const override;
};

HRESULT CreateVideoFadeIn(IUnknown* outer, REFIID iid, void** out);
HRESULT CreateVideoFadeOut(IUnknown* outer, REFIID iid, void** out);

}  // namespace dravik
