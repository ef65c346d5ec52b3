#include "watermark/watermark.h"

#include "dravik/framework/media.h"
#include "dravik/framework/module_state.h"
#include "dravik/platform/runtime.h"
#include "watermark/step.h"
#include "watermark/watermark_dialog.h"

namespace dravik {

CVideoWatermark::CVideoWatermark()
    : EffectClass(EffectKind::Watermark, OffsetRule::MinusDuration, OffsetRule::MinusDuration) {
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
  const watermark::Step step(m_settings, curTime, m_totalTime);
  HRESULT hr = S_OK;

  if (videoA && videoB && outVideo) {
    StepBuffers<3> frames;
    FrameSize size;
    // The primary frame is read first: clip A, or clip B when the roles swap.
    const std::size_t primary = step.Primary();
    const std::size_t mark = step.Mark();
    if (FAILED(hr = AcquireSizedFrames<3>({videoA, videoB, outVideo}, {primary, mark, 2}, &frames,
                                          &size))) {
      return hr;
    }
    // The output's length governs the background copy and W x H the
    // rectangle; a buffer that cannot hold its part would be read or
    // written past its end.
    const HostBuffer& out = frames.Output();
    if (frames[primary].length < out.length || frames[mark].length < size.bytes ||
        out.length < size.bytes) {
      return E_INVALIDARG;
    }
    step.Video(frames[0].data, frames[1].data, out.data, out.length, size.width, size.height);
  }

  if (audioA && outAudio) {
    StepBuffers<2> blocks;
    std::size_t samples = 0;
    if (FAILED(hr = AcquireAudio({audioA, outAudio}, &blocks, &samples))) return hr;
    step.Audio(blocks.Samples(0), blocks.Samples(1), samples);
  }
  return S_OK;
}

void CVideoWatermark::RunProperties() { ShowWatermarkProperties(&m_settings, &m_duration); }

HRESULT CreateVideoWatermark(IUnknown* outer, REFIID iid, void** out) {
  return CreateObject<CVideoWatermark>(outer, iid, out);
}

}  // namespace dravik
