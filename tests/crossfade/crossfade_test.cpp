#include <gtest/gtest.h>

#include <random>

#include "crossfade/crossfade.h"
#include "crossfade/kernels.h"
#include "effect_harness.h"

namespace dravik {
namespace {

using hostmedia::AudioBlock;
using hostmedia::CallLog;
using hostmedia::Frame;
using testing::Effect;
using testing::U;

// Sets the fade colour the way the properties dialog does; the effect has
// no other door for it.
void SetColour(IDRVideoEffectPlugin* plugin, COLORREF colour) {
  static_cast<CVideoCrossFade*>(plugin)->m_fadeColor = colour;
}

struct CrossFadeRun {
  Frame a{4, 2, "A"}, b{4, 2, "B"}, out{4, 2, "out"};
  AudioBlock audioA{6, "audioA"}, audioB{6, "audioB"}, audioOut{6, "audioOut"};
  Effect fx{CreateVideoCrossFade};

  HRESULT Run(float curTime, float total = 2.0f) {
    EXPECT_EQ(fx.plugin->Start(total, 60), S_OK);
    return fx.plugin->ProcessFrame(U(&a), U(&b), U(&audioA), U(&audioB), U(&out), U(&audioOut),
                                   curTime, 0);
  }
};

TEST(CrossFade, EndsOfTheSpanAreExactCopies) {
  CrossFadeRun r;
  testing::FillPattern(r.a, 1);
  testing::FillPattern(r.b, 2);
  testing::FillPattern(r.audioA, 3);
  testing::FillPattern(r.audioB, 4);
  ASSERT_EQ(r.Run(0.0f), S_OK);
  EXPECT_EQ(r.out.bytes, r.a.bytes);
  EXPECT_EQ(r.audioOut.samples, r.audioA.samples);
  ASSERT_EQ(r.Run(2.0f), S_OK);
  EXPECT_EQ(r.out.bytes, r.b.bytes);
  EXPECT_EQ(r.audioOut.samples, r.audioB.samples);
  testing::ExpectAllReleased(r.a, r.b, r.out, r.audioA, r.audioB, r.audioOut);
}

TEST(CrossFade, BlendAndColourValues) {
  struct Case {
    COLORREF colour;
    float curTime;
    std::uint8_t a, b;
    std::uint8_t blue, green, red;
  } cases[] = {
      {0x00000000, 1.0f, 100, 201, 150, 150, 150},  // 150.5 truncated
      {0x000000FF, 1.0f, 100, 201, 75, 75, 202},    // 150 x 0.5 + 255 x 0.5
      {0x00000001, 1.0f, 100, 201, 75, 75, 75},     // almost black still pulls
      {0x00000000, 3.0f, 0, 200, 44, 44, 44},       // p = 1.5: 300 keeps its low 8 bits
  };
  for (const Case& c : cases) {
    CrossFadeRun r;
    SetColour(r.fx.plugin.Get(), c.colour);
    testing::Fill(r.a, c.a);
    testing::Fill(r.b, c.b);
    ASSERT_EQ(r.Run(c.curTime), S_OK);
    for (std::size_t px = 0; px < 8; ++px) {
      EXPECT_EQ(r.out.bytes[3 * px], c.blue) << "colour " << c.colour;
      EXPECT_EQ(r.out.bytes[3 * px + 1], c.green);
      EXPECT_EQ(r.out.bytes[3 * px + 2], c.red);
    }
  }
}

TEST(CrossFade, AudioMixTruncatesTowardZero) {
  CrossFadeRun r;
  r.audioA.samples = {-3, 3, 1000, -32768, 32767, 0};
  r.audioB.samples = {0, 0, 0, 0, 0, 1};
  ASSERT_EQ(r.Run(1.0f), S_OK);
  EXPECT_EQ(r.audioOut.samples, (std::vector<std::int16_t>{-1, 1, 500, -16384, 16383, 0}));
}

TEST(CrossFade, MissingObjectsSkipTheirStep) {
  CrossFadeRun r;
  testing::Fill(r.out, 7);
  testing::FillPattern(r.audioA, 5);
  ASSERT_EQ(r.fx.plugin->Start(2.0f, 60), S_OK);
  ASSERT_EQ(r.fx.plugin->ProcessFrame(U(&r.a), nullptr, U(&r.audioA), U(&r.audioB), U(&r.out),
                                      U(&r.audioOut), 0.0f, 0),
            S_OK);
  EXPECT_EQ(r.out.bytes, std::vector<BYTE>(24, 7));
  EXPECT_EQ(r.audioOut.samples, r.audioA.samples);
  EXPECT_EQ(r.a.object->QueryCount(IID_HostSampleBuffer), 0);
  testing::ExpectAllReleased(r.a, r.out, r.audioA, r.audioB, r.audioOut);
}

TEST(CrossFade, QueriesAndCallsInOrder) {
  CallLog log;
  Frame a{2, 1, "A", &log}, b{2, 1, "B", &log}, out{2, 1, "out", &log};
  AudioBlock audioA{2, "aA", &log}, audioB{2, "aB", &log}, audioOut{2, "aOut", &log};
  Effect fx{CreateVideoCrossFade};
  fx.plugin->Start(1.0f, 1);
  ASSERT_EQ(fx.plugin->ProcessFrame(U(&a), U(&b), U(&audioA), U(&audioB), U(&out), U(&audioOut),
                                    0.5f, 0),
            S_OK);
  const std::vector<std::string> expected = {
      "A.QueryInterface(HostSampleBuffer)",  "B.QueryInterface(HostSampleBuffer)",
      "out.QueryInterface(HostSampleBuffer)", "A.GetSampleBuffer",
      "B.GetSampleBuffer",                    "out.GetSampleBuffer",
      "aA.QueryInterface(HostSampleBuffer)", "aB.QueryInterface(HostSampleBuffer)",
      "aOut.QueryInterface(HostSampleBuffer)", "aA.GetSampleBuffer",
      "aB.GetSampleBuffer",                   "aOut.GetSampleBuffer"};
  EXPECT_EQ(log.entries, expected);
}

TEST(CrossFade, FailuresReleaseEverythingAndWriteNothing) {
  const HRESULT kFail = MakeHr(0x80041234u);
  enum Where { QueryOutVideo, BufferOfB, QueryOutAudio, BufferOfOutAudio };
  for (Where where : {QueryOutVideo, BufferOfB, QueryOutAudio, BufferOfOutAudio}) {
    CrossFadeRun r;
    testing::Fill(r.a, 10);
    testing::Fill(r.b, 20);
    testing::Fill(r.out, 99);
    r.audioA.samples.assign(6, 100);
    r.audioOut.samples.assign(6, 5);
    switch (where) {
      case QueryOutVideo: r.out.object->FailQuery(IID_HostSampleBuffer, kFail); break;
      case BufferOfB: r.b.object->FailGetSampleBuffer(kFail); break;
      case QueryOutAudio: r.audioOut.object->FailQuery(IID_HostSampleBuffer, kFail); break;
      case BufferOfOutAudio: r.audioOut.object->FailGetSampleBuffer(kFail); break;
    }
    EXPECT_EQ(r.Run(0.0f), kFail) << where;
    const bool videoFailed = where == QueryOutVideo || where == BufferOfB;
    EXPECT_EQ(r.out.bytes, std::vector<BYTE>(24, videoFailed ? 99 : 10)) << where;
    EXPECT_EQ(r.audioOut.samples, std::vector<std::int16_t>(6, 5)) << where;
    testing::ExpectAllReleased(r.a, r.b, r.out, r.audioA, r.audioB, r.audioOut);
  }
}

TEST(CrossFade, LengthsTheBuffersCannotHoldAreRejected) {
  struct Case {
    const char* what;
    LONG aLength, outLength;
    bool nullData;
  } cases[] = {
      {"input shorter than output", 23, 24, false},
      {"negative length", 24, -3, false},
      {"null data with a length", 24, 24, true},
  };
  for (const Case& c : cases) {
    CrossFadeRun r;
    testing::Fill(r.out, 42);
    r.a.object->SetBuffer(c.nullData ? nullptr : r.a.bytes.data(), c.aLength);
    r.out.object->SetBuffer(r.out.bytes.data(), c.outLength);
    EXPECT_EQ(r.Run(1.0f), E_INVALIDARG) << c.what;
    EXPECT_EQ(r.out.bytes, std::vector<BYTE>(24, 42)) << c.what;
    testing::ExpectAllReleased(r.a, r.b, r.out, r.audioA, r.audioB, r.audioOut);
  }
  CrossFadeRun r;
  r.audioA.object->SetBuffer(r.audioA.samples.data(), 10);  // 5 samples under 6
  EXPECT_EQ(r.Run(1.0f), E_INVALIDARG);
}

TEST(CrossFade, PartialPixelsAndOddAudioBytes) {
  CrossFadeRun r;
  SetColour(r.fx.plugin.Get(), 0x00FFFFFF);
  testing::Fill(r.a, 100);
  testing::Fill(r.b, 201);
  testing::Fill(r.out, 1);
  r.out.object->SetBuffer(r.out.bytes.data(), 8);  // two whole pixels and two bytes
  r.audioOut.samples.assign(6, 77);
  r.audioOut.object->SetBuffer(r.audioOut.samples.data(), 5);  // two samples and one byte
  ASSERT_EQ(r.Run(1.0f), S_OK);
  const std::vector<BYTE> expected = {202, 202, 202, 202, 202, 202, 150, 150, 1, 1};
  EXPECT_EQ(std::vector<BYTE>(r.out.bytes.begin(), r.out.bytes.begin() + 10), expected);
  auto* raw = reinterpret_cast<const BYTE*>(r.audioOut.samples.data());
  EXPECT_EQ(raw[4], 77);  // low byte of the third sample stays
  EXPECT_EQ(raw[5], 0);
}

TEST(CrossFade, BeforeAnyStartTheOutputIsDefined) {
  Effect fx{CreateVideoCrossFade};
  Frame a{2, 2}, b{2, 2}, out{2, 2};
  testing::Fill(a, 50);
  testing::Fill(b, 60);
  testing::Fill(out, 9);
  // No Start: the span is 0, so p is a NaN (0 / 0) or an infinity.
  for (float t : {0.0f, 1.0f}) {
    ASSERT_EQ(fx.plugin->ProcessFrame(U(&a), U(&b), nullptr, nullptr, U(&out), nullptr, t, 0), S_OK);
    EXPECT_EQ(out.bytes, std::vector<BYTE>(12, 0));
  }
}

TEST(CrossFadeKernels, FastPathsMatchTheFormula) {
  std::mt19937 rng(7);
  std::vector<std::uint8_t> a(4099), b(4099), out(4099), ref(4099);
  std::vector<std::int16_t> sa(1031), sb(1031), so(1031), sr(1031);
  for (auto& v : a) v = static_cast<std::uint8_t>(rng());
  for (auto& v : b) v = static_cast<std::uint8_t>(rng());
  for (auto& v : sa) v = static_cast<std::int16_t>(rng());
  for (auto& v : sb) v = static_cast<std::int16_t>(rng());
  const float ps[] = {0.0f, 1e-7f, 0.25f, 0.3f, 0.49999997f, 0.5f, 0.7f, 0.99999994f, 1.0f,
                      1.5f, -0.5f, 1e30f, std::numeric_limits<float>::infinity(),
                      std::numeric_limits<float>::quiet_NaN()};
  for (float p : ps) {
    crossfade::BlendBytes(a.data(), b.data(), out.data(), a.size(), p);
    crossfade::reference::BlendBytes(a.data(), b.data(), ref.data(), a.size(), p);
    EXPECT_EQ(out, ref) << "p " << p;
    for (std::uint32_t colour : {0x00FF8001u, 0x01000000u, 0x00FFFFFFu}) {
      std::vector<std::uint8_t> x = a, y = a;
      crossfade::PullTowardColour(x.data(), x.size() / 3, p, colour);
      crossfade::reference::PullTowardColour(y.data(), y.size() / 3, p, colour);
      EXPECT_EQ(x, y) << "p " << p;
    }
    crossfade::BlendSamples(sa.data(), sb.data(), so.data(), sa.size(), p);
    crossfade::reference::BlendSamples(sa.data(), sb.data(), sr.data(), sa.size(), p);
    EXPECT_EQ(so, sr) << "p " << p;
  }
}

}  // namespace
}  // namespace dravik
