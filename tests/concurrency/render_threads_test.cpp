// The render host's stages: both clips decoded on their own threads, the
// effect on the calling thread, encoding on another, with bounded queues
// between them. Test names start with "Concurrent" (see
// module_threads_test.cpp).
#include <gtest/gtest.h>

#include <optional>

extern "C" {
#include <libavutil/frame.h>
}

#include "crossfade/crossfade.h"
#include "dravik/platform/com_ptr.h"
#include "media/clip_source.h"
#include "media/media_io.h"
#include "placement/timeline.h"
#include "plugins/effect_placement.h"
#include "run/pipeline.h"
#include "run/render_job.h"
#include "temp_dir.h"

namespace dravik::render {
namespace {

// A cross fade that fails its frame step at one frame of the span, so that
// the render stops while both decoders and the encoder are still busy.
// It lives on the test's stack (OwnedObject).
class FailingEffectPart : public Implements<FailingEffectPart, IDRVideoEffectPlugin> {
 public:
  FailingEffectPart(IDRVideoEffectPlugin* inner, LONG failAt) : m_inner(inner), m_failAt(failAt) {}
  std::optional<HRESULT> OnQuery(REFIID iid, void** out) {
    if (iid == IID_IDRVideoEffectPlugin || iid == IID_IUnknown) return std::nullopt;
    return m_inner->QueryInterface(iid, out);  // the information part is the inner one's
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Init() override { return m_inner->Init(); }
  HRESULT STDMETHODCALLTYPE Start(float t, LONG n) override { return m_inner->Start(t, n); }
  HRESULT STDMETHODCALLTYPE ProcessFrame(IUnknown* a, IUnknown* b, IUnknown* aa, IUnknown* ab,
                                         IUnknown* out, IUnknown* outAudio, float time, LONG frame) override {
    if (frame == m_failAt) return E_FAIL;
    return m_inner->ProcessFrame(a, b, aa, ab, out, outAudio, time, frame);
  }
  HRESULT STDMETHODCALLTYPE End(LONG* track) override { return m_inner->End(track); }
  HRESULT STDMETHODCALLTYPE Shutdown() override { return m_inner->Shutdown(); }
  HRESULT STDMETHODCALLTYPE GetDuration(double* d) override { return m_inner->GetDuration(d); }
  HRESULT STDMETHODCALLTYPE GetEffectBeginOffset(double* o) override { return m_inner->GetEffectBeginOffset(o); }
  HRESULT STDMETHODCALLTYPE GetEffectEndOffset(double* o) override { return m_inner->GetEffectEndOffset(o); }

 private:
  IDRVideoEffectPlugin* m_inner;
  LONG m_failAt;
};
using FailingEffect = OwnedObject<FailingEffectPart>;

class RenderThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    SourceSpec spec;
    spec.audio = "sine=frequency=440:sample_rate=48000";
    spec.width = 64;
    spec.height = 48;
    spec.fps = {25, 1};
    spec.frames = 75;
    OutputOptions lossless;
    lossless.codec = "ffv1";
    std::string error;
    ASSERT_TRUE(WriteSourceClip(m_dir.File("a.mkv"), "a.mkv", spec, lossless, &error)) << error;
    spec.video = "smptebars";
    ASSERT_TRUE(WriteSourceClip(m_dir.File("b.mkv"), "b.mkv", spec, lossless, &error)) << error;
  }

  // Renders the effect over both clips into `name`; false with `error` set
  // when the render fails.
  // With `converters` threads converting for each clip and for the output,
  // and queues `depths` deep.
  bool Render(IDRVideoEffectPlugin* effect, const std::string& name, std::int64_t* frames,
              std::string* error, int converters = DefaultConverters(),
              QueueDepths depths = DefaultQueueDepths()) {
    const std::string pathB = m_dir.File("b.mkv");
    RenderInputs in;
    if (!OpenInputs(m_dir.File("a.mkv"), &pathB, &in, error)) return false;
    EffectPlacement placement;
    if (!QueryPlacement(effect, &placement, error)) return false;
    Timeline timeline;
    if (!PlanTimeline(placement, in.a->FramesAt(in.fps, 5), in.b->FramesAt(in.fps, 5), in.fps, &timeline,
                      error))
      return false;
    OutputOptions lossless;
    lossless.codec = "ffv1";
    auto writer = ClipWriter::Open(m_dir.File(name), name, in.width, in.height, in.fps, in.audio, lossless, error);
    if (!writer) return false;
    StageStats stats;
    std::int64_t progress = 0;
    bool ok;
    {
      EncodeStage stage(std::move(writer), &stats, [&](std::int64_t done) { progress = done; }, depths);
      RenderRequest rq;
      rq.effect = effect;
      rq.a = in.a.get();
      rq.b = in.b.get();
      rq.timeline = timeline;
      rq.audio = in.audio;
      rq.depths = depths;
      rq.converters = converters;
      ok = RenderTimeline(rq, &stage, &stats, error);
      if (ok) {
        ok = stage.Finish(error);
      } else {
        stage.Abort();
      }
    }
    m_hostFramesMade = stats.hostFramesMade;
    m_encoderFramesMade = stats.encoderFramesMade;
    if (ok) {
      EXPECT_EQ(stats.frames.load(), timeline.outputFrames);
      EXPECT_EQ(stats.effectFrames.load(), timeline.spanFrames);
      EXPECT_EQ(progress, timeline.outputFrames);
    }
    *frames = timeline.outputFrames;
    return ok;
  }

  // The decoded pictures of a written clip, in the host's layout.
  std::vector<std::vector<std::uint8_t>> Pictures(const std::string& name, std::int64_t frames) {
    std::string error;
    auto clip = ClipReader::Open(m_dir.File(name), &error);
    EXPECT_TRUE(clip) << error;
    std::vector<std::vector<std::uint8_t>> out;
    if (!clip) return out;
    clip->Configure(clip->Info().fps, AudioFormat{});
    FrameConverter converter;
    const int w = clip->Info().width, h = clip->Info().height;
    for (std::int64_t i = 0; i < frames; ++i) {
      const AVFrame* f = nullptr;
      if (!clip->NextVideo(&f, &error)) {
        ADD_FAILURE() << "frame " << i << ": " << error;
        break;
      }
      std::vector<std::uint8_t> bgr(static_cast<std::size_t>(3) * w * h);
      converter.ToBgr(f, bgr.data(), w, h);
      out.push_back(std::move(bgr));
    }
    return out;
  }

  TempDir m_dir{"render-threads"};
  std::int64_t m_hostFramesMade = 0, m_encoderFramesMade = 0;
};

TEST_F(RenderThreads, ConcurrentStagesRenderTheSameFramesEveryTime) {
  ComPtr<IDRVideoEffectPlugin> effect;
  ASSERT_EQ(CreateVideoCrossFade(nullptr, IID_IDRVideoEffectPlugin, effect.PutVoid()), S_OK);
  std::string error;
  std::int64_t frames = 0, again = 0;
  ASSERT_TRUE(Render(effect.Get(), "first.mkv", &frames, &error)) << error;
  ASSERT_TRUE(Render(effect.Get(), "second.mkv", &again, &error)) << error;
  ASSERT_GT(frames, 0);
  // The queues hand frames over in order whatever the threads' timing.
  const auto first = Pictures("first.mkv", frames);
  const auto second = Pictures("second.mkv", again);
  ASSERT_EQ(first.size(), static_cast<std::size_t>(frames));
  EXPECT_TRUE(first == second);
}

TEST_F(RenderThreads, ConcurrentConvertersGiveTheBytesOfOneThread) {
  ComPtr<IDRVideoEffectPlugin> effect;
  ASSERT_EQ(CreateVideoCrossFade(nullptr, IID_IDRVideoEffectPlugin, effect.PutVoid()), S_OK);
  std::string error;
  std::int64_t frames = 0, again = 0;
  // One picture at a time through one converter, against several
  // converters with deep queues.
  ASSERT_TRUE(Render(effect.Get(), "one.mkv", &frames, &error, 1, QueueDepths{1, 1})) << error;
  ASSERT_TRUE(Render(effect.Get(), "many.mkv", &again, &error, 4, QueueDepths{7, 9})) << error;
  ASSERT_EQ(frames, again);
  const auto one = Pictures("one.mkv", frames);
  ASSERT_EQ(one.size(), static_cast<std::size_t>(frames));
  EXPECT_TRUE(one == Pictures("many.mkv", again));
}

TEST_F(RenderThreads, ConcurrentPoolsMakeNoPictureAFrame) {
  ComPtr<IDRVideoEffectPlugin> effect;
  ASSERT_EQ(CreateVideoCrossFade(nullptr, IID_IDRVideoEffectPlugin, effect.PutVoid()), S_OK);
  std::string error;
  std::int64_t frames = 0;
  const int n = 2;
  const QueueDepths d = DefaultQueueDepths();
  ASSERT_TRUE(Render(effect.Get(), "pooled.mkv", &frames, &error, n, d)) << error;
  // What the queues hold: after each clip's decoder and before the
  // encoder, each converter with one picture waiting, one at work and its
  // share of the queue done; a few more at the effect and the encoder.
  const std::int64_t most = 2 * (d.decode + 2 * n) + (d.encode + 2 * n) + d.encode + 4;
  ASSERT_LT(most, frames);
  EXPECT_GT(m_hostFramesMade, 0);
  EXPECT_LE(m_hostFramesMade, most);
  EXPECT_GT(m_encoderFramesMade, 0);
  EXPECT_LE(m_encoderFramesMade, most);
}

TEST_F(RenderThreads, ConcurrentStagesStopWhenTheEffectFails) {
  ComPtr<IDRVideoEffectPlugin> inner;
  ASSERT_EQ(CreateVideoCrossFade(nullptr, IID_IDRVideoEffectPlugin, inner.PutVoid()), S_OK);
  // Early in the span and at its end: the decoders are ahead or done.
  for (LONG failAt : {1, 20, 49}) {
    FailingEffect effect(inner.Get(), failAt);
    std::string error;
    std::int64_t frames = 0;
    EXPECT_FALSE(Render(&effect, "failed.mkv", &frames, &error));
    EXPECT_NE(error.find("frame " + std::to_string(failAt) + " of its span"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace dravik::render
