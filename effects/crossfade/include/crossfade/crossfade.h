// VideoCrossFade: blends clip A into clip B, optionally through a colour.
#pragma once

#include "dravik/framework/effect.h"

namespace dravik {

class CVideoCrossFade : public EffectClass<CVideoCrossFade, IVideoCrossFade> {
 public:
  CVideoCrossFade();

  COLORREF m_fadeColor = 0;  // black: no colour step

 protected:
  HRESULT Process(const FrameObjects& objects, float curTime) override;
  void RunProperties() override;
};

HRESULT CreateVideoCrossFade(IUnknown* outer, REFIID iid, void** out);

}  // namespace dravik
