/*
 * Runs both fades through one shared Process; the two classes differ in the description and
 * direction they hand to CVideoFadeBase. Each call builds a fresh Step from that direction, the
 * times and the colour, so a colour changed in the dialog shows from the next frame.
 */
#include "fade/fade.h"

#include "dravik/framework/media.h"
#include "fade/description.h"
#include "fade/fade_dialog.h"
#include "fade/step.h"

namespace dravik {

CVideoFadeBase::CVideoFadeBase(const description::Effect& described, fade::Direction direction)
    : EffectBase(described), m_direction(direction) {}

HRESULT CVideoFadeBase::Process(const FrameObjects& objects, float curTime) {
  const fade::Step step(m_direction, curTime, m_totalTime, m_fadeColor);
  // The picture step counts whole 3-byte pixels, not bytes: an output of 100 bytes gives 33.
  return RunSteps(
      m_described.buffers, objects,
      [&](const VideoBuffers& v) { step.Video(v[0].data, v.Output().data, v.Output().length / 3); },
      [&](const AudioBlocks& a) { step.Audio(a[0], a[1], a.samples); });
}

void CVideoFadeBase::RunProperties() { ShowFadeProperties(&m_duration, &m_fadeColor); }

CVideoFadeIn::CVideoFadeIn() : EffectClass(fade::kFadeIn, fade::Direction::kIn) {}

CVideoFadeOut::CVideoFadeOut() : EffectClass(fade::kFadeOut, fade::Direction::kOut) {}

HRESULT CreateVideoFadeIn(IUnknown* outer, REFIID iid, void** out) {
  return CreateObject<CVideoFadeIn>(outer, iid, out);
}

HRESULT CreateVideoFadeOut(IUnknown* outer, REFIID iid, void** out) {
  return CreateObject<CVideoFadeOut>(outer, iid, out);
}

}  // namespace dravik
