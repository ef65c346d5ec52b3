#include "fade/fade.h"

#include "dravik/dialogs/properties.h"
#include "dravik/framework/media.h"
#include "fade/kernels.h"

namespace dravik {

const InterfaceEntry* const CVideoFadeIn::kInterfaces =
    EffectInterfaces<CVideoFadeIn, IVideoFadeIn, &IID_IVideoFadeIn>::table;

const InterfaceEntry* const CVideoFadeOut::kInterfaces =
    EffectInterfaces<CVideoFadeOut, IVideoFadeOut, &IID_IVideoFadeOut>::table;

CVideoFadeBase::CVideoFadeBase(EffectKind kind, OffsetRule begin)
    : EffectBase(kind, begin, OffsetRule::Zero) {}

HRESULT CVideoFadeBase::Process(IUnknown* videoA, IUnknown*, IUnknown* audioA, IUnknown*,
                                IUnknown* outVideo, IUnknown* outAudio, float curTime) {
  // Before any Start the span is 0 and w is a NaN or an infinity; the
  // kernels still give defined bytes through the truncation helpers.
  const float w = WeightOfA(curTime);
  HRESULT hr = S_OK;

  if (videoA && outVideo) {
    StepBuffers<2> frames;
    if (FAILED(hr = frames.Acquire({videoA, outVideo}))) return hr;
    // The output's length governs the step; a shorter input would be read
    // past its end.
    const HostBuffer& out = frames.Output();
    if (!frames.InputsHold(out.length)) return E_INVALIDARG;
    fade::FadeBytes(frames[0].data, out.data, out.length / 3, w, m_fadeColor);
  }

  if (audioA && outAudio) {
    StepBuffers<2> blocks;
    std::size_t samples = 0;
    if (FAILED(hr = AcquireAudio({audioA, outAudio}, &blocks, &samples))) return hr;
    fade::FadeSamples(blocks.Samples(0), blocks.Samples(1), samples, w);
  }
  return S_OK;
}

void CVideoFadeBase::RunProperties() { ShowFadeProperties(&m_duration, &m_fadeColor); }

CVideoFadeIn::CVideoFadeIn() : CVideoFadeBase(EffectKind::FadeIn, OffsetRule::Zero) {}

float CVideoFadeIn::WeightOfA(float curTime) const {
  return fade::FadeInWeight(curTime, m_totalTime);
}

CVideoFadeOut::CVideoFadeOut() : CVideoFadeBase(EffectKind::FadeOut, OffsetRule::MinusDuration) {}

float CVideoFadeOut::WeightOfA(float curTime) const {
  return fade::FadeOutWeight(curTime, m_totalTime);
}

HRESULT CreateVideoFadeIn(IUnknown* outer, REFIID iid, void** out) {
  return CreateObject<CVideoFadeIn>(outer, iid, out);
}

HRESULT CreateVideoFadeOut(IUnknown* outer, REFIID iid, void** out) {
  return CreateObject<CVideoFadeOut>(outer, iid, out);
}

}  // namespace dravik
