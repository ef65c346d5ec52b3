#include "wipe/wipe.h"

#include "dravik/dialogs/properties.h"
#include "dravik/framework/media.h"
#include "dravik/framework/timing.h"
#include "dravik/platform/runtime.h"
#include "wipe/kernels.h"

namespace dravik {

const InterfaceEntry* const CVideoWipe::kInterfaces =
    EffectInterfaces<CVideoWipe, IVideoWipe, &IID_IVideoWipe>::table;

CVideoWipe::CVideoWipe()
    : EffectBase(EffectKind::Wipe, OffsetRule::MinusDuration, OffsetRule::MinusDuration) {}

CVideoWipe::~CVideoWipe() { OutputDebugStringA("**** Deleting CVideoWipe...\n"); }

HRESULT CVideoWipe::Process(IUnknown* videoA, IUnknown* videoB, IUnknown* audioA,
                            IUnknown* audioB, IUnknown* outVideo, IUnknown* outAudio,
                            float curTime) {
  // The patterns index rows and columns from p, so a p outside 0..1 (or
  // the NaN of a frame before any Start) would reach past the row.
  const float p = ClampedProgress(SingleProgress(curTime, m_totalTime));
  HRESULT hr = S_OK;

  if (videoA && videoB && outVideo) {
    ComPtr<HostSampleBuffer> a, b, out;
    ComPtr<HostVideoFormat> format;
    if (FAILED(hr = QuerySampleBuffer(videoA, &a))) return hr;
    if (FAILED(hr = QuerySampleBuffer(videoB, &b))) return hr;
    if (FAILED(hr = QuerySampleBuffer(outVideo, &out))) return hr;
    if (FAILED(hr = QueryVideoFormat(videoA, &format))) return hr;
    HostBuffer ba, bb, bo;
    if (FAILED(hr = GetHostBuffer(a.Get(), &ba))) return hr;
    if (FAILED(hr = GetHostBuffer(b.Get(), &bb))) return hr;
    if (FAILED(hr = GetHostBuffer(out.Get(), &bo))) return hr;
    LONG width = 0;
    LONG height = 0;
    std::size_t frameBytes = 0;
    if (FAILED(hr = GetFrameSize(format.Get(), &width, &height, &frameBytes))) return hr;
    // Only A's size is reported; every buffer must really hold that frame.
    if (ba.length < frameBytes || bb.length < frameBytes || bo.length < frameBytes) {
      return E_INVALIDARG;
    }
    const wipe::Tiling tiling{m_tileSize, m_stripePeriod};
    wipe::RunPattern(m_wipeType, {ba.data, bb.data, bo.data, width, height}, p, tiling);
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
    // The output's length governs; shorter inputs would be read past their end.
    const std::size_t samples = bo.length / 2;
    if (ba.length < samples * 2 || bb.length < samples * 2) return E_INVALIDARG;
    wipe::MixAudio(reinterpret_cast<const std::int16_t*>(ba.data),
                   reinterpret_cast<const std::int16_t*>(bb.data),
                   reinterpret_cast<std::int16_t*>(bo.data), samples, p);
  }
  return S_OK;
}

void CVideoWipe::RunProperties() { ShowWipeProperties(&m_duration, &m_wipeType); }

HRESULT CreateVideoWipe(IUnknown* outer, REFIID iid, void** out) {
  return CreateObject<CVideoWipe>(outer, iid, out);
}

}  // namespace dravik
