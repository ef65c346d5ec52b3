#include "crossfade/crossfade.h"

#include "crossfade/kernels.h"
#include "dravik/dialogs/properties.h"
#include "dravik/framework/media.h"
#include "dravik/framework/timing.h"

namespace dravik {

const InterfaceEntry CVideoCrossFade::kInterfaces[] = {
    {&IID_IPluginEntry, &CastTo<CVideoCrossFade, IPluginEntry>},
    {&IID_IEffectEntry, &CastTo<CVideoCrossFade, IEffectEntry>},
    {&IID_IDRVideoEffectPlugin, &CastTo<CVideoCrossFade, IDRVideoEffectPlugin>},
    {&IID_IDRPluginInfo, &CastTo<CVideoCrossFade, IDRPluginInfo>},
    {&IID_IVideoCrossFade, &CastTo<CVideoCrossFade, IVideoCrossFade>},
    {&IID_IDispatch, &CastTo<CVideoCrossFade, IVideoCrossFade>},
    {nullptr, nullptr},
};

CVideoCrossFade::CVideoCrossFade()
    : EffectBase(EffectKind::CrossFade, OffsetRule::MinusDuration, OffsetRule::MinusDuration) {}

HRESULT CVideoCrossFade::Process(IUnknown* videoA, IUnknown* videoB, IUnknown* audioA,
                                 IUnknown* audioB, IUnknown* outVideo, IUnknown* outAudio,
                                 float curTime) {
  const float p = SingleProgress(curTime, m_totalTime);
  HRESULT hr = S_OK;

  if (videoA && videoB && outVideo) {
    ComPtr<HostSampleBuffer> a, b, out;
    if (FAILED(hr = QuerySampleBuffer(videoA, &a))) return hr;
    if (FAILED(hr = QuerySampleBuffer(videoB, &b))) return hr;
    if (FAILED(hr = QuerySampleBuffer(outVideo, &out))) return hr;
    HostBuffer ba, bb, bo;
    if (FAILED(hr = GetHostBuffer(a.Get(), &ba))) return hr;
    if (FAILED(hr = GetHostBuffer(b.Get(), &bb))) return hr;
    if (FAILED(hr = GetHostBuffer(out.Get(), &bo))) return hr;
    // The output's length governs the step; inputs shorter than it would
    // be read past their end.
    if (ba.length < bo.length || bb.length < bo.length) return E_INVALIDARG;
    if (m_fadeColor != 0) {
      crossfade::BlendThroughColour(ba.data, bb.data, bo.data, bo.length, p, m_fadeColor);
    } else {
      crossfade::BlendBytes(ba.data, bb.data, bo.data, bo.length, p);
    }
  }

  if (audioA && audioB && outAudio) {
    ComPtr<HostSampleBuffer> a, b, out;
    if (FAILED(hr = QuerySampleBuffer(audioA, &a))) return hr;
    if (FAILED(hr = QuerySampleBuffer(audioB, &b))) return hr;
    if (FAILED(hr = QuerySampleBuffer(outAudio, &out))) return hr;
    HostBuffer ba, bb, bo;
    if (FAILED(hr = GetHostBuffer(a.Get(), &ba))) return hr;
    if (FAILED(hr = GetHostBuffer(b.Get(), &bb))) return hr;
    if (FAILED(hr = GetHostBuffer(out.Get(), &bo))) return hr;
    const std::size_t samples = bo.length / 2;
    if (ba.length < samples * 2 || bb.length < samples * 2) return E_INVALIDARG;
    crossfade::BlendSamples(reinterpret_cast<const std::int16_t*>(ba.data),
                            reinterpret_cast<const std::int16_t*>(bb.data),
                            reinterpret_cast<std::int16_t*>(bo.data), samples, p);
  }
  return S_OK;
}

void CVideoCrossFade::RunProperties() { ShowFadeProperties(&m_duration, &m_fadeColor); }

HRESULT CreateVideoCrossFade(IUnknown* outer, REFIID iid, void** out) {
  return CreateObject<CVideoCrossFade>(outer, iid, out);
}

}  // namespace dravik
