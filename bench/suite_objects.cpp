// The cross fade as the host drives it: an effect object created through
// its creation function, fed host frame objects and one frame's audio, one
// ProcessFrame per iteration. Beside the kernel case it shows what the
// interface queries and calls cost; over threads it is N effect objects
// on N threads, each with its own frames.
#include <algorithm>
#include <thread>

#include "crossfade/crossfade.h"
#include "crossfade/kernels.h"
#include "dravik/hostmedia/media_object.h"
#include "dravik/platform/com_ptr.h"
#include "suite_support.h"

namespace dravik::bench::suite {
namespace {

constexpr float kSpan = 2.0f;
// One frame's audio at 30 frames per second, 48 kHz stereo.
constexpr std::size_t kFrameSamples = 3200;

struct Stream {
  explicit Stream(FrameSize s)
      : a(s.width, s.height), b(s.width, s.height), out(s.width, s.height), audioA(kFrameSamples),
        audioB(kFrameSamples), audioOut(kFrameSamples) {
    const auto& fa = InputFrame(s, kSeedA);
    const auto& fb = InputFrame(s, kSeedB);
    std::copy(fa.begin(), fa.end(), a.bytes.begin());
    std::copy(fb.begin(), fb.end(), b.bytes.begin());
    const auto& sa = InputBlock(kFrameSamples, 20);
    const auto& sb = InputBlock(kFrameSamples, 21);
    std::copy(sa.begin(), sa.end(), audioA.samples.begin());
    std::copy(sb.begin(), sb.end(), audioB.samples.begin());
  }
  HRESULT Process(IDRVideoEffectPlugin* effect) {
    return effect->ProcessFrame(a.object.Unknown(), b.object.Unknown(), audioA.object.Unknown(),
                                audioB.object.Unknown(), out.object.Unknown(), audioOut.object.Unknown(),
                                kProgress * kSpan, 0);
  }
  hostmedia::Frame a, b, out;
  hostmedia::AudioBlock audioA, audioB, audioOut;
};

void RunObject(benchmark::State& state, FrameSize s) {
  Stream stream(s);
  ComPtr<IDRVideoEffectPlugin> effect;
  if (CreateVideoCrossFade(nullptr, IID_IDRVideoEffectPlugin, effect.PutVoid()) != S_OK ||
      effect->Start(kSpan, 60) != S_OK) {
    state.SkipWithError("cannot create or start the cross fade");
    return;
  }
  // The object must do the very work the kernel case times.
  if (stream.Process(effect.Get()) != S_OK) {
    state.SkipWithError("ProcessFrame failed");
    return;
  }
  std::vector<std::uint8_t> expected(stream.a.bytes.size());
  crossfade::reference::BlendBytes(stream.a.bytes.data(), stream.b.bytes.data(), expected.data(),
                                   expected.size(), kProgress * kSpan / kSpan);
  if (!std::equal(expected.begin(), expected.end(), stream.out.bytes.begin())) {
    state.SkipWithError("effect output differs from the plain formula");
    return;
  }
  for (auto _ : state) {
    if (stream.Process(effect.Get()) != S_OK) {
      state.SkipWithError("ProcessFrame failed");
      break;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  SetFrameCounters(state, s, 3);
}

const bool registered = [] {
  AddObjectCase({"CrossFade", "Plain", RunObject});
  return true;
}();

}  // namespace
}  // namespace dravik::bench::suite
