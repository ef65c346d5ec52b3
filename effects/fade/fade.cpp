/*
 * Fades a single clip against a colour, and its sound against silence, with one Process shared by
 * both directions. The second clip's arguments are left unnamed because they are ignored. Each
 * half runs only when its input and output are present, and skipping both still returns S_OK.
 */
#include "fade/fade.h"

#include "dravik/framework/media.h"
#include "fade/fade_dialog.h"
#include "fade/step.h"

namespace dravik {

// The direction follows from the kind: FadeOut gives kOut, anything else kIn. The last offset rule
// is Zero for both fades, so they differ only in the first.
CVideoFadeBase::CVideoFadeBase(EffectKind kind, OffsetRule begin)
    : EffectBase(kind, begin, OffsetRule::Zero),
      m_direction(kind == EffectKind::FadeOut ? fade::Direction::kOut : fade::Direction::kIn) {}

HRESULT CVideoFadeBase::Process(IUnknown* videoA, IUnknown*, IUnknown* audioA, IUnknown*,
                                IUnknown* outVideo, IUnknown* outAudio, float curTime) {
  const fade::Step step(m_direction, curTime, m_totalTime, m_fadeColor);
  HRESULT hr = S_OK;

  if (videoA && outVideo) {
    StepBuffers<2> frames;
    if (FAILED(hr = frames.Acquire({videoA, outVideo}))) return hr;
    // The output's length governs the step; a shorter input would be read
    // past its end.
    const HostBuffer& out = frames.Output();
    if (!frames.InputsHold(out.length)) return E_INVALIDARG;
    // The step counts pixels, not bytes: a length of 8 gives 2, leaving the last 2 bytes out.
    step.Video(frames[0].data, out.data, out.length / 3);
  }

  if (audioA && outAudio) {
    StepBuffers<2> blocks;
    std::size_t samples = 0;
    if (FAILED(hr = AcquireAudio({audioA, outAudio}, &blocks, &samples))) return hr;
    step.Audio(blocks.Samples(0), blocks.Samples(1), samples);
  }
  return S_OK;
}

void CVideoFadeBase::RunProperties() { ShowFadeProperties(&m_duration, &m_fadeColor); }

CVideoFadeIn::CVideoFadeIn() : EffectClass(EffectKind::FadeIn, OffsetRule::Zero) {}

CVideoFadeOut::CVideoFadeOut() : EffectClass(EffectKind::FadeOut, OffsetRule::MinusDuration) {}

HRESULT CreateVideoFadeIn(IUnknown* outer, REFIID iid, void** out) {
  return CreateObject<CVideoFadeIn>(outer, iid, out);
}

HRESULT CreateVideoFadeOut(IUnknown* outer, REFIID iid, void** out) {
  return CreateObject<CVideoFadeOut>(outer, iid, out);
}

}  // namespace dravik
