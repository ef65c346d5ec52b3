/*
 * Connects the wipe to the host: each Process call builds a fresh step from the current settings
 * and lets RunSteps hand it the video and audio buffers the description names.
 */
#include "wipe/wipe.h"

#include "dravik/framework/media.h"
#include "dravik/platform/runtime.h"
#include "wipe/description.h"
#include "wipe/step.h"
#include "wipe/wipe_dialog.h"

namespace dravik {

CVideoWipe::CVideoWipe() : EffectClass(wipe::kWipe) {}

CVideoWipe::~CVideoWipe() { OutputDebugStringA("**** Deleting CVideoWipe...\n"); }

HRESULT CVideoWipe::Process(const FrameObjects& objects, float curTime) {
  const wipe::Step step(curTime, m_totalTime, m_wipeType, {m_tileSize, m_stripePeriod});
  return RunSteps(
      m_described.buffers, objects,
      [&](const VideoBuffers& v) {
        // Buffers come in the order the description lists them, the inputs first and the output
        // last.
        step.Video({v[0].data, v[1].data, v[2].data, v.size.width, v.size.height});
      },
      [&](const AudioBlocks& a) { step.Audio(a[0], a[1], a[2], a.samples); });
}

void CVideoWipe::RunProperties() { ShowWipeProperties(&m_duration, &m_wipeType); }

HRESULT CreateVideoWipe(IUnknown* outer, REFIID iid, void** out) {
  return CreateObject<CVideoWipe>(outer, iid, out);
}

}  // namespace dravik
