/*
 * Runs one step of a two-clip transition: Process turns the current time into a crossfade::Step,
 * then applies that step to the picture and to the sound. The two halves are independent, and each
 * runs only when both inputs and the output are present. The properties dialog edits the duration
 * and colour members in place.
 */
#include "crossfade/crossfade.h"

#include "crossfade/step.h"
#include "dravik/framework/media.h"
#include "fade/fade_dialog.h"

namespace dravik {

CVideoCrossFade::CVideoCrossFade()
    : EffectClass(EffectKind::CrossFade, OffsetRule::MinusDuration, OffsetRule::MinusDuration) {}

HRESULT CVideoCrossFade::Process(IUnknown* videoA, IUnknown* videoB, IUnknown* audioA,
                                 IUnknown* audioB, IUnknown* outVideo, IUnknown* outAudio,
                                 float curTime) {
  const crossfade::Step step(curTime, m_totalTime, m_fadeColor);
  HRESULT hr = S_OK;

  if (videoA && videoB && outVideo) {
    StepBuffers<3> frames;
    if (FAILED(hr = frames.Acquire({videoA, videoB, outVideo}))) return hr;
    // The output's length governs the step; inputs shorter than it would
    // be read past their end.
    const HostBuffer& out = frames.Output();
    // Must come before step.Video, which reads out.length bytes from each input.
    if (!frames.InputsHold(out.length)) return E_INVALIDARG;
    step.Video(frames[0].data, frames[1].data, out.data, out.length);
  }

  if (audioA && audioB && outAudio) {
    StepBuffers<3> blocks;
    std::size_t samples = 0;
    // A failure here comes after the picture has already been written.
    if (FAILED(hr = AcquireAudio({audioA, audioB, outAudio}, &blocks, &samples))) return hr;
    step.Audio(blocks.Samples(0), blocks.Samples(1), blocks.Samples(2), samples);
  }
  return S_OK;
}

void CVideoCrossFade::RunProperties() { ShowFadeProperties(&m_duration, &m_fadeColor); }

HRESULT CreateVideoCrossFade(IUnknown* outer, REFIID iid, void** out) {
  return CreateObject<CVideoCrossFade>(outer, iid, out);
}

}  // namespace dravik
