/*
 * Runs one wipe frame for the host: it fetches and checks the buffers, then hands them to a Step
 * that writes the picture and the mixed sound. The two halves are independent, and each runs when
 * its own three objects are given. The picture goes first, so a failure there ends the call before
 * any sound is written.
 */
#include "wipe/wipe.h"

#include "dravik/framework/media.h"
#include "dravik/platform/runtime.h"
#include "wipe/step.h"
#include "wipe/wipe_dialog.h"

namespace dravik {

CVideoWipe::CVideoWipe()
    : EffectClass(EffectKind::Wipe, OffsetRule::MinusDuration, OffsetRule::MinusDuration) {}

CVideoWipe::~CVideoWipe() { OutputDebugStringA("**** Deleting CVideoWipe...\n"); }

HRESULT CVideoWipe::Process(IUnknown* videoA, IUnknown* videoB, IUnknown* audioA,
                            IUnknown* audioB, IUnknown* outVideo, IUnknown* outAudio,
                            float curTime) {
  const wipe::Step step(curTime, m_totalTime, m_wipeType, {m_tileSize, m_stripePeriod});
  HRESULT hr = S_OK;

  if (videoA && videoB && outVideo) {
    StepBuffers<3> frames;
    FrameSize size;
    // Buffers are read in the order A, B, output, and A alone gives the size: 320 x 240 asks
    // 230400 bytes of each.
    if (FAILED(hr = AcquireSizedFrames<3>({videoA, videoB, outVideo}, {0, 1, 2}, &frames, &size))) {
      return hr;
    }
    // Only A's size is reported; every buffer must really hold that frame.
    if (!frames.InputsHold(size.bytes) || frames.Output().length < size.bytes) return E_INVALIDARG;
    step.Video({frames[0].data, frames[1].data, frames[2].data, size.width, size.height});
  }

  if (audioA && audioB && outAudio) {
    StepBuffers<3> blocks;
    std::size_t samples = 0;
    if (FAILED(hr = AcquireAudio({audioA, audioB, outAudio}, &blocks, &samples))) return hr;
    step.Audio(blocks.Samples(0), blocks.Samples(1), blocks.Samples(2), samples);
  }
  return S_OK;
}

void CVideoWipe::RunProperties() { ShowWipeProperties(&m_duration, &m_wipeType); }

HRESULT CreateVideoWipe(IUnknown* outer, REFIID iid, void** out) {
  return CreateObject<CVideoWipe>(outer, iid, out);
}

}  // namespace dravik
