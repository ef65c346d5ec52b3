/*
 * Connects the watermark to the host's effect interface. The constructor starts from preset 0, the
 * properties dialog edits those settings, and each Process call reads them afresh into a Step that
 * handles both video and audio. The total duration is held twice, in the settings and in
 * m_duration, and both the constructor and the dialog set the two together.
 */
#include "watermark/watermark.h"

#include "dravik/framework/media.h"
#include "dravik/framework/module_state.h"
#include "dravik/platform/runtime.h"
#include "watermark/description.h"
#include "watermark/step.h"
#include "watermark/watermark_dialog.h"

namespace dravik {

CVideoWatermark::CVideoWatermark() : EffectClass(watermark::kWatermark) {
  LoadPreset(0, &m_settings);
  m_duration = m_settings.totalDuration;
}

HRESULT CVideoWatermark::GetEffectBeginOffset(double* offset) {
  platform::ResourceScope scope(ModuleInstance());
  // A null pointer is refused before any write; otherwise a total duration of 3 is reported as -3.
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

HRESULT CVideoWatermark::Process(const FrameObjects& objects, float curTime) {
  // One Step serves both callbacks and the index list, so they agree on which clip is primary.
  const watermark::Step step(m_settings, curTime, m_totalTime);
  // The primary frame is read first: clip A, or clip B when the roles swap.
  return RunSteps(
      m_described.buffers, objects,
      [&](const VideoBuffers& v) {
        step.Video(v[0].data, v[1].data, v.Output().data, v.Output().length, v.size.width,
                   v.size.height);
      },
      [&](const AudioBlocks& a) { step.Audio(a[0], a[1], a.samples); },
      {step.Primary(), step.Mark(), 2});
}

void CVideoWatermark::RunProperties() { ShowWatermarkProperties(&m_settings, &m_duration); }

HRESULT CreateVideoWatermark(IUnknown* outer, REFIID iid, void** out) {
  return CreateObject<CVideoWatermark>(outer, iid, out);
}

}  // namespace dravik
