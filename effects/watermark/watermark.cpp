#include "watermark/watermark.h"

#include <cstring>

#include "dravik/dialogs/properties.h"
#include "dravik/framework/media.h"
#include "dravik/framework/module_state.h"
#include "dravik/platform/runtime.h"
#include "watermark/kernels.h"

namespace dravik {

const InterfaceEntry CVideoWatermark::kInterfaces[] = {
    {&IID_IPluginEntry, &CastTo<CVideoWatermark, IPluginEntry>},
    {&IID_IEffectEntry, &CastTo<CVideoWatermark, IEffectEntry>},
    {&IID_IDRVideoEffectPlugin, &CastTo<CVideoWatermark, IDRVideoEffectPlugin>},
    {&IID_IDRPluginInfo, &CastTo<CVideoWatermark, IDRPluginInfo>},
    {&IID_IVideoWatermark, &CastTo<CVideoWatermark, IVideoWatermark>},
    {&IID_IDispatch, &CastTo<CVideoWatermark, IVideoWatermark>},
    {nullptr, nullptr},
};

CVideoWatermark::CVideoWatermark()
    : EffectBase(EffectKind::Watermark, OffsetRule::MinusDuration, OffsetRule::MinusDuration) {
  LoadPreset(0, &m_settings);
  m_duration = m_settings.totalDuration;
}

HRESULT CVideoWatermark::GetEffectBeginOffset(double* offset) {
  platform::ResourceScope scope(ModuleInstance());
  if (!offset) return E_POINTER;
  *offset = -m_settings.totalDuration;
  return S_OK;
}

HRESULT CVideoWatermark::GetEffectEndOffset(double* offset) {
  platform::ResourceScope scope(ModuleInstance());
  if (!offset) return E_POINTER;
  *offset = -m_settings.totalDuration;
  return S_OK;
}

HRESULT CVideoWatermark::Process(IUnknown* videoA, IUnknown* videoB, IUnknown* audioA, IUnknown*,
                                 IUnknown* outVideo, IUnknown* outAudio, float curTime) {
  const watermark::Animation anim = watermark::Animate(m_settings, curTime, m_totalTime);
  HRESULT hr = S_OK;

  if (videoA && videoB && outVideo) {
    ComPtr<HostSampleBuffer> a, b, out;
    ComPtr<HostVideoFormat> format;
    if (FAILED(hr = QuerySampleBuffer(videoA, &a))) return hr;
    if (FAILED(hr = QuerySampleBuffer(videoB, &b))) return hr;
    if (FAILED(hr = QuerySampleBuffer(outVideo, &out))) return hr;
    if (FAILED(hr = QueryVideoFormat(videoA, &format))) return hr;
    HostSampleBuffer* primary = m_settings.secondIsPrimary ? b.Get() : a.Get();
    HostSampleBuffer* mark = m_settings.secondIsPrimary ? a.Get() : b.Get();
    HostBuffer bp, bm, bo;
    if (FAILED(hr = GetHostBuffer(primary, &bp))) return hr;
    if (FAILED(hr = GetHostBuffer(mark, &bm))) return hr;
    if (FAILED(hr = GetHostBuffer(out.Get(), &bo))) return hr;
    LONG width = 0, height = 0;
    std::size_t frameBytes = 0;
    if (FAILED(hr = GetFrameSize(format.Get(), &width, &height, &frameBytes))) return hr;
    // The output's length governs the background copy and W x H the
    // rectangle; a buffer that cannot hold its part would be read or
    // written past its end.
    if (bp.length < bo.length || bm.length < frameBytes || bo.length < frameBytes) {
      return E_INVALIDARG;
    }
    watermark::Composite(bp.data, bm.data, bo.data, bo.length, width, height, anim);
  }

  if (audioA && outAudio) {
    ComPtr<HostSampleBuffer> a, out;
    if (FAILED(hr = QuerySampleBuffer(audioA, &a))) return hr;
    if (FAILED(hr = QuerySampleBuffer(outAudio, &out))) return hr;
    HostBuffer ba, bo;
    if (FAILED(hr = GetHostBuffer(a.Get(), &ba))) return hr;
    if (FAILED(hr = GetHostBuffer(out.Get(), &bo))) return hr;
    const std::size_t bytes = bo.length / 2 * 2;  // an odd last byte is not touched
    if (ba.length < bytes) return E_INVALIDARG;
    if (bytes != 0) std::memmove(bo.data, ba.data, bytes);
  }
  return S_OK;
}

void CVideoWatermark::RunProperties() { ShowWatermarkProperties(&m_settings, &m_duration); }

HRESULT CreateVideoWatermark(IUnknown* outer, REFIID iid, void** out) {
  return CreateObject<CVideoWatermark>(outer, iid, out);
}

}  // namespace dravik
