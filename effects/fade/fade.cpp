#include "fade/fade.h"

#include "dravik/dialogs/properties.h"
#include "dravik/framework/media.h"
#include "fade/kernels.h"

namespace dravik {

const InterfaceEntry CVideoFadeIn::kInterfaces[] = {
    {&IID_IPluginEntry, &CastTo<CVideoFadeIn, IPluginEntry>},
    {&IID_IEffectEntry, &CastTo<CVideoFadeIn, IEffectEntry>},
    {&IID_IDRVideoEffectPlugin, &CastTo<CVideoFadeIn, IDRVideoEffectPlugin>},
    {&IID_IDRPluginInfo, &CastTo<CVideoFadeIn, IDRPluginInfo>},
    {&IID_IVideoFadeIn, &CastTo<CVideoFadeIn, IVideoFadeIn>},
    {&IID_IDispatch, &CastTo<CVideoFadeIn, IVideoFadeIn>},
    {nullptr, nullptr},
};

const InterfaceEntry CVideoFadeOut::kInterfaces[] = {
    {&IID_IPluginEntry, &CastTo<CVideoFadeOut, IPluginEntry>},
    {&IID_IEffectEntry, &CastTo<CVideoFadeOut, IEffectEntry>},
    {&IID_IDRVideoEffectPlugin, &CastTo<CVideoFadeOut, IDRVideoEffectPlugin>},
    {&IID_IDRPluginInfo, &CastTo<CVideoFadeOut, IDRPluginInfo>},
    {&IID_IVideoFadeOut, &CastTo<CVideoFadeOut, IVideoFadeOut>},
    {&IID_IDispatch, &CastTo<CVideoFadeOut, IVideoFadeOut>},
    {nullptr, nullptr},
};

CVideoFadeBase::CVideoFadeBase(EffectKind kind, OffsetRule begin)
    : EffectBase(kind, begin, OffsetRule::Zero) {}

HRESULT CVideoFadeBase::Process(IUnknown* videoA, IUnknown*, IUnknown* audioA, IUnknown*,
                                IUnknown* outVideo, IUnknown* outAudio, float curTime) {
  // Before any Start the span is 0 and w is a NaN or an infinity; the
  // kernels still give defined bytes through the truncation helpers.
  const float w = WeightOfA(curTime);
  HRESULT hr = S_OK;

  if (videoA && outVideo) {
    ComPtr<HostSampleBuffer> a, out;
    if (FAILED(hr = QuerySampleBuffer(videoA, &a))) return hr;
    if (FAILED(hr = QuerySampleBuffer(outVideo, &out))) return hr;
    HostBuffer ba, bo;
    if (FAILED(hr = GetHostBuffer(a.Get(), &ba))) return hr;
    if (FAILED(hr = GetHostBuffer(out.Get(), &bo))) return hr;
    // The output's length governs the step; a shorter input would be read
    // past its end.
    if (ba.length < bo.length) return E_INVALIDARG;
    fade::FadeBytes(ba.data, bo.data, bo.length / 3, w, m_fadeColor);
  }

  if (audioA && outAudio) {
    ComPtr<HostSampleBuffer> a, out;
    if (FAILED(hr = QuerySampleBuffer(audioA, &a))) return hr;
    if (FAILED(hr = QuerySampleBuffer(outAudio, &out))) return hr;
    HostBuffer ba, bo;
    if (FAILED(hr = GetHostBuffer(a.Get(), &ba))) return hr;
    if (FAILED(hr = GetHostBuffer(out.Get(), &bo))) return hr;
    const std::size_t samples = bo.length / 2;
    if (ba.length < samples * 2) return E_INVALIDARG;
    fade::FadeSamples(reinterpret_cast<const std::int16_t*>(ba.data),
                      reinterpret_cast<std::int16_t*>(bo.data), samples, w);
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
