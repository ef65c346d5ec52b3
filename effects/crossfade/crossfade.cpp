/*
 * Runs one cross fade frame for the component: Process makes a Step from the times and the colour,
 * and RunSteps hands it the buffers that the description lists.
 */
#include "crossfade/crossfade.h"

#include "crossfade/description.h"
#include "crossfade/step.h"
#include "dravik/framework/media.h"
#include "fade/fade_dialog.h"

namespace dravik {

CVideoCrossFade::CVideoCrossFade() : EffectClass(crossfade::kCrossFade) {}

HRESULT CVideoCrossFade::Process(const FrameObjects& objects, float curTime) {
  const crossfade::Step step(curTime, m_totalTime, m_fadeColor);
  return RunSteps(
      m_described.buffers, objects,
      [&](const VideoBuffers& v) {
        step.Video(v[0].data, v[1].data, v.Output().data, v.Output().length);
      },
      [&](const AudioBlocks& a) { step.Audio(a[0], a[1], a[2], a.samples); });
}

// The dialog gets pointers to the members, so a new colour reaches the next Process.
void CVideoCrossFade::RunProperties() { ShowFadeProperties(&m_duration, &m_fadeColor); }

HRESULT CreateVideoCrossFade(IUnknown* outer, REFIID iid, void** out) {
  return CreateObject<CVideoCrossFade>(outer, iid, out);
}

}  // namespace dravik
