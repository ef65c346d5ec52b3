// VideoFadeIn and VideoFadeOut: clip A up out of a colour and silence, or
// down into them.
#pragma once

#include "dravik/framework/effect.h"
#include "fade/step.h"

namespace dravik {

// What the two fades share: the colour setting and the frame step; they
// differ only in the direction of their weight of clip A.
class CVideoFadeBase : public EffectBase {
 public:
  COLORREF m_fadeColor = 0;  // black

 protected:
  CVideoFadeBase(const description::Effect& described, fade::Direction direction);
  HRESULT Process(const FrameObjects& objects, float curTime) override;
  void RunProperties() override;

 private:
  fade::Direction m_direction;
};

class CVideoFadeIn : public EffectClass<CVideoFadeIn, IVideoFadeIn, CVideoFadeBase> {
 public:
  CVideoFadeIn();
};

class CVideoFadeOut : public EffectClass<CVideoFadeOut, IVideoFadeOut, CVideoFadeBase> {
 public:
  CVideoFadeOut();
};

HRESULT CreateVideoFadeIn(IUnknown* outer, REFIID iid, void** out);
HRESULT CreateVideoFadeOut(IUnknown* outer, REFIID iid, void** out);

}  // namespace dravik
