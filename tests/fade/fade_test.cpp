#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "effect_harness.h"
#include "vector_levels.h"
#include "fade/fade.h"
#include "fade/kernels.h"

namespace dravik {
namespace {

using hostmedia::AudioBlock;
using hostmedia::CallLog;
using hostmedia::Frame;
using testing::Effect;
using testing::U;

enum class Kind { In, Out };

testing::CreateFn CreatorOf(Kind kind) {
  return kind == Kind::In ? CreateVideoFadeIn : CreateVideoFadeOut;
}
const char* NameOf(Kind kind) { return kind == Kind::In ? "fade in" : "fade out"; }

// Sets the fade colour the way the properties dialog does; the effect has
// no other door for it.
void SetColour(IDRVideoEffectPlugin* plugin, COLORREF colour) {
  static_cast<CVideoFadeBase*>(plugin)->m_fadeColor = colour;
}

// A 4 x 2 frame and six samples for clip A and the output, with clip B
// present so that a test can show it is never touched.
struct FadeRun {
  explicit FadeRun(Kind kind, CallLog* log = nullptr)
      : a{4, 2, "A", log}, b{4, 2, "B", log}, out{4, 2, "out", log},
        audioA{6, "aA", log}, audioB{6, "aB", log}, audioOut{6, "aOut", log},
        fx{CreatorOf(kind)} {}

  HRESULT Run(float curTime, float total = 2.0f) {
    EXPECT_EQ(fx.plugin->Start(total, 60), S_OK);
    return fx.plugin->ProcessFrame(U(&a), U(&b), U(&audioA), U(&audioB), U(&out), U(&audioOut),
                                   curTime, 0);
  }
  void ExpectReleased() { testing::ExpectAllReleased(a, b, out, audioA, audioB, audioOut); }

  Frame a, b, out;
  AudioBlock audioA, audioB, audioOut;
  Effect fx;
};

TEST(Fade, IdentityTimingAndOffsets) {
  struct Case {
    Kind kind;
    const char* shortName;
    const char* fullName;
    const char* description;
    double beginOffset;
  } cases[] = {
      {Kind::In, "FadeIn", "Video Fade In", "Fade in a video from black", 0.0},
      {Kind::Out, "FadeOut", "Video Fade Out", "Fade out a video to black", -2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NameOf(c.kind));
    Effect fx{CreatorOf(c.kind)};
    GUID type{};
    ASSERT_EQ(fx.info->GetPluginType(&type), S_OK);
    EXPECT_EQ(type, PluginTypeOneClip);
    BSTR s = nullptr, f = nullptr, d = nullptr, co = nullptr;
    GUID company{}, product{};
    ASSERT_EQ(fx.info->GetPluginInfo(&s, &f, &d, &co, &company, &product), S_OK);
    EXPECT_EQ(testing::TakeTaskString(s), c.shortName);
    EXPECT_EQ(testing::TakeTaskString(f), c.fullName);
    EXPECT_EQ(testing::TakeTaskString(d), c.description);
    EXPECT_EQ(testing::TakeTaskString(co), "Tamberlin Inc.");
    EXPECT_EQ(company, CompanyIdTamberlin);
    EXPECT_EQ(product, ProductIdDravik);

    EXPECT_EQ(fx.Duration(), 2.0);
    EXPECT_EQ(fx.BeginOffset(), c.beginOffset);
    EXPECT_EQ(fx.EndOffset(), 0.0);
    static_cast<CVideoFadeBase*>(fx.plugin.Get())->m_duration = 3.5;
    EXPECT_EQ(fx.BeginOffset(), c.beginOffset == 0.0 ? 0.0 : -3.5);

    LONG track = 0;
    EXPECT_EQ(fx.plugin->End(nullptr), S_OK);
    EXPECT_EQ(fx.plugin->End(&track), S_OK);
    EXPECT_EQ(track, 2);
    // The properties dialog is not part of this test; the call must not
    // fail either way.
    EXPECT_EQ(fx.info->DoPluginProperties(), S_OK);

    // Each Start replaces the span.
    auto* object = static_cast<CVideoFadeBase*>(fx.plugin.Get());
    EXPECT_EQ(fx.plugin->Start(4.0f, 120), S_OK);
    EXPECT_EQ(fx.plugin->Start(2.5f, 75), S_OK);
    EXPECT_EQ(object->m_totalTime, 2.5f);
    EXPECT_EQ(object->m_totalFrames, 75);
  }
}

TEST(Fade, InterfaceTable) {
  for (Kind kind : {Kind::In, Kind::Out}) {
    SCOPED_TRACE(NameOf(kind));
    Effect fx{CreatorOf(kind)};
    const IID& own = kind == Kind::In ? IID_IVideoFadeIn : IID_IVideoFadeOut;
    auto query = [&](const IID& iid) {
      void* p = nullptr;
      const HRESULT hr = fx.plugin->QueryInterface(iid, &p);
      if (SUCCEEDED(hr)) static_cast<IUnknown*>(p)->Release();
      return std::make_pair(hr, p);
    };
    for (const IID* iid : {&IID_IUnknown, &IID_IPluginEntry, &IID_IEffectEntry,
                           &IID_IDRVideoEffectPlugin, &IID_IDRPluginInfo, &own, &IID_IDispatch}) {
      EXPECT_EQ(query(*iid).first, S_OK);
    }
    EXPECT_EQ(query(IID_IUnknown).second, query(IID_IPluginEntry).second);
    EXPECT_EQ(query(IID_IDispatch).second, query(own).second);
    EXPECT_EQ(query(IID_IDRVideoEffectPlugin).second, static_cast<void*>(fx.plugin.Get()));
    EXPECT_EQ(query(kind == Kind::In ? IID_IVideoFadeOut : IID_IVideoFadeIn).first, E_NOINTERFACE);
  }
}

TEST(Fade, EndsOfTheSpan) {
  // At the colour end every pixel is the colour and every sample 0; at the
  // clip end the output is a byte-exact copy of clip A.
  const COLORREF colour = 0x00336699;  // red 0x99, green 0x66, blue 0x33
  struct Case {
    Kind kind;
    float curTime;
    bool colourEnd;
  } cases[] = {
      {Kind::In, 0.0f, true},
      {Kind::In, 2.0f, false},
      {Kind::Out, 0.0f, false},
      {Kind::Out, 2.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(NameOf(c.kind)) + " at " + std::to_string(c.curTime));
    FadeRun r(c.kind);
    SetColour(r.fx.plugin.Get(), colour);
    testing::FillPattern(r.a, 1);
    testing::FillPattern(r.audioA, 2);
    ASSERT_EQ(r.Run(c.curTime), S_OK);
    if (c.colourEnd) {
      for (std::size_t px = 0; px < 8; ++px) {
        EXPECT_EQ(r.out.bytes[3 * px], 0x33);
        EXPECT_EQ(r.out.bytes[3 * px + 1], 0x66);
        EXPECT_EQ(r.out.bytes[3 * px + 2], 0x99);
      }
      EXPECT_EQ(r.audioOut.samples, std::vector<std::int16_t>(6, 0));
    } else {
      EXPECT_EQ(r.out.bytes, r.a.bytes);
      EXPECT_EQ(r.audioOut.samples, r.audioA.samples);
    }
    r.ExpectReleased();
  }
}

TEST(Fade, ValuesTruncateTowardZeroAndWrap) {
  struct Case {
    Kind kind;
    COLORREF colour;
    float curTime;  // of a span of 2 seconds
    std::uint8_t a;
    std::int16_t sample;
    std::uint8_t blue, green, red;
    std::int16_t outSample;
  } cases[] = {
      // w = 0.5: 100.5 truncated; white adds 127.5 to give 228.
      {Kind::In, 0x00000000, 1.0f, 201, -3, 100, 100, 100, -1},
      {Kind::In, 0x00FFFFFF, 1.0f, 201, 3, 228, 228, 228, 1},
      {Kind::Out, 0x00FFFFFF, 1.0f, 201, -3, 228, 228, 228, -1},
      // Only one channel carries colour: 0xFF of red pulls byte 2 alone.
      {Kind::In, 0x000000FF, 1.0f, 0, 0, 0, 0, 127, 0},
      {Kind::In, 0x00FF0000, 1.0f, 0, 0, 127, 0, 0, 0},
      // Fade out at a quarter of the span: w = 0.75.
      {Kind::Out, 0x00000000, 0.5f, 201, 1001, 150, 150, 150, 750},
      // Past the end of the fade in, w = 2: 400 keeps its low 8 bits,
      // 40000 its low 16.
      {Kind::In, 0x00000000, 4.0f, 200, 20000, 144, 144, 144, -25536},
      // Before the start of the fade out, w = 1.5 and the colour term is
      // negative: 10 x 1.5 - 255 x 0.5 = -112.5, truncated to -112 = 144.
      {Kind::Out, 0x00FFFFFF, -1.0f, 10, -100, 144, 144, 144, -150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(NameOf(c.kind)) + " at " + std::to_string(c.curTime));
    FadeRun r(c.kind);
    SetColour(r.fx.plugin.Get(), c.colour);
    testing::Fill(r.a, c.a);
    r.audioA.samples.assign(6, c.sample);
    ASSERT_EQ(r.Run(c.curTime), S_OK);
    for (std::size_t px = 0; px < 8; ++px) {
      EXPECT_EQ(r.out.bytes[3 * px], c.blue);
      EXPECT_EQ(r.out.bytes[3 * px + 1], c.green);
      EXPECT_EQ(r.out.bytes[3 * px + 2], c.red);
    }
    EXPECT_EQ(r.audioOut.samples, std::vector<std::int16_t>(6, c.outSample));
  }
}

TEST(Fade, ClipBIsNeverTouched) {
  for (Kind kind : {Kind::In, Kind::Out}) {
    FadeRun r(kind);
    testing::FillPattern(r.a, 3);
    testing::FillPattern(r.audioA, 4);
    ASSERT_EQ(r.Run(0.7f), S_OK);
    const std::vector<BYTE> withB = r.out.bytes;
    const std::vector<std::int16_t> audioWithB = r.audioOut.samples;
    ASSERT_EQ(r.fx.plugin->ProcessFrame(U(&r.a), nullptr, U(&r.audioA), nullptr, U(&r.out),
                                        U(&r.audioOut), 0.7f, 0),
              S_OK);
    EXPECT_EQ(r.out.bytes, withB);
    EXPECT_EQ(r.audioOut.samples, audioWithB);
    EXPECT_EQ(r.b.object->QueryCount(IID_HostSampleBuffer), 0);
    EXPECT_EQ(r.audioB.object->QueryCount(IID_HostSampleBuffer), 0);
    r.ExpectReleased();
  }
}

TEST(Fade, MissingObjectsSkipTheirStep) {
  struct Case {
    const char* what;
    bool videoA, outVideo, audioA, outAudio;
  } cases[] = {
      {"no videoA", false, true, true, true},
      {"no outVideo", true, false, true, true},
      {"no audioA", true, true, false, true},
      {"no outAudio", true, true, true, false},
  };
  for (Kind kind : {Kind::In, Kind::Out}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(NameOf(kind)) + ", " + c.what);
      FadeRun r(kind);
      testing::Fill(r.a, 200);
      testing::Fill(r.out, 7);
      r.audioA.samples.assign(6, 1000);
      r.audioOut.samples.assign(6, 5);
      ASSERT_EQ(r.fx.plugin->Start(2.0f, 60), S_OK);
      ASSERT_EQ(r.fx.plugin->ProcessFrame(c.videoA ? U(&r.a) : nullptr, nullptr,
                                          c.audioA ? U(&r.audioA) : nullptr, nullptr,
                                          c.outVideo ? U(&r.out) : nullptr,
                                          c.outAudio ? U(&r.audioOut) : nullptr, 1.0f, 0),
                S_OK);
      const bool video = c.videoA && c.outVideo;
      const bool audio = c.audioA && c.outAudio;
      EXPECT_EQ(r.out.bytes, std::vector<BYTE>(24, video ? 100 : 7));
      EXPECT_EQ(r.audioOut.samples, std::vector<std::int16_t>(6, audio ? 500 : 5));
      EXPECT_EQ(r.a.object->QueryCount(IID_HostSampleBuffer), video ? 1 : 0);
      EXPECT_EQ(r.audioA.object->QueryCount(IID_HostSampleBuffer), audio ? 1 : 0);
      r.ExpectReleased();
    }
  }
}

TEST(Fade, QueriesAndCallsInOrder) {
  CallLog log;
  FadeRun r(Kind::Out, &log);
  ASSERT_EQ(r.Run(0.5f), S_OK);
  const std::vector<std::string> expected = {
      "A.QueryInterface(HostSampleBuffer)",  "out.QueryInterface(HostSampleBuffer)",
      "A.GetSampleBuffer",                   "out.GetSampleBuffer",
      "aA.QueryInterface(HostSampleBuffer)", "aOut.QueryInterface(HostSampleBuffer)",
      "aA.GetSampleBuffer",                  "aOut.GetSampleBuffer"};
  EXPECT_EQ(log.entries, expected);
}

TEST(Fade, FailuresReleaseEverythingAndReturnTheirStatus) {
  const HRESULT kFail = MakeHr(0x80041234u);
  enum Where { QueryA, QueryOutVideo, BufferOfA, BufferOfOut, QueryOutAudio, BufferOfAudioA };
  for (Where where :
       {QueryA, QueryOutVideo, BufferOfA, BufferOfOut, QueryOutAudio, BufferOfAudioA}) {
    SCOPED_TRACE(where);
    FadeRun r(Kind::In);
    testing::Fill(r.a, 10);
    testing::Fill(r.out, 99);
    r.audioA.samples.assign(6, 100);
    r.audioOut.samples.assign(6, 5);
    switch (where) {
      case QueryA: r.a.object->FailQuery(IID_HostSampleBuffer, kFail); break;
      case QueryOutVideo: r.out.object->FailQuery(IID_HostSampleBuffer, kFail); break;
      case BufferOfA: r.a.object->FailGetSampleBuffer(kFail); break;
      case BufferOfOut: r.out.object->FailGetSampleBuffer(kFail); break;
      case QueryOutAudio: r.audioOut.object->FailQuery(IID_HostSampleBuffer, kFail); break;
      case BufferOfAudioA: r.audioA.object->FailGetSampleBuffer(kFail); break;
    }
    EXPECT_EQ(r.Run(2.0f), kFail);
    // A failure in the video step comes before any byte is written and
    // skips the audio; one in the audio step keeps the faded frame.
    const bool videoFailed = where <= BufferOfOut;
    EXPECT_EQ(r.out.bytes, std::vector<BYTE>(24, videoFailed ? 99 : 10));
    EXPECT_EQ(r.audioOut.samples, std::vector<std::int16_t>(6, 5));
    r.ExpectReleased();
  }
}

TEST(Fade, BuffersThatCannotHoldTheStepAreRejected) {
  struct Case {
    const char* what;
    bool audio;  // else video
    LONG inLength, outLength;
    bool nullInput;
  } cases[] = {
      {"video input shorter than output", false, 23, 24, false},
      {"video output length negative", false, 24, -3, false},
      {"video input null with a length", false, 24, 24, true},
      {"audio input shorter than output", true, 10, 12, false},
      {"audio input length negative", true, -2, 12, false},
      {"audio input null with a length", true, 12, 12, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FadeRun r(Kind::Out);
    testing::Fill(r.a, 50);
    testing::Fill(r.out, 42);
    r.audioOut.samples.assign(6, 9);
    if (c.audio) {
      r.audioA.object->SetBuffer(c.nullInput ? nullptr : r.audioA.samples.data(), c.inLength);
      r.audioOut.object->SetBuffer(r.audioOut.samples.data(), c.outLength);
    } else {
      r.a.object->SetBuffer(c.nullInput ? nullptr : r.a.bytes.data(), c.inLength);
      r.out.object->SetBuffer(r.out.bytes.data(), c.outLength);
    }
    EXPECT_EQ(r.Run(0.0f), E_INVALIDARG);
    EXPECT_EQ(r.out.bytes, std::vector<BYTE>(24, c.audio ? 50 : 42));
    EXPECT_EQ(r.audioOut.samples, std::vector<std::int16_t>(6, 9));
    r.ExpectReleased();
  }
}

TEST(Fade, PartialPixelsAndOddAudioBytesAreLeftAlone) {
  FadeRun r(Kind::In);
  testing::Fill(r.a, 201);
  testing::Fill(r.out, 1);
  r.out.object->SetBuffer(r.out.bytes.data(), 8);  // two whole pixels and two bytes
  r.audioA.samples.assign(6, 1000);
  r.audioOut.samples.assign(6, 77);
  r.audioOut.object->SetBuffer(r.audioOut.samples.data(), 5);  // two samples and one byte
  ASSERT_EQ(r.Run(1.0f), S_OK);
  EXPECT_EQ(std::vector<BYTE>(r.out.bytes.begin(), r.out.bytes.begin() + 9),
            (std::vector<BYTE>{100, 100, 100, 100, 100, 100, 1, 1, 1}));
  EXPECT_EQ(r.audioOut.samples[0], 500);
  EXPECT_EQ(r.audioOut.samples[1], 500);
  EXPECT_EQ(r.audioOut.samples[2], 77);  // its low byte lies inside the length, untouched
}

TEST(Fade, BeforeAnyStartTheOutputIsDefined) {
  // No Start: the span is 0, so w is a NaN (0 / 0) or an infinity, and the
  // colour term a NaN; every value converts to 0 through the truncation.
  for (Kind kind : {Kind::In, Kind::Out}) {
    for (float t : {0.0f, 1.0f}) {
      SCOPED_TRACE(std::string(NameOf(kind)) + " at " + std::to_string(t));
      Effect fx{CreatorOf(kind)};
      SetColour(fx.plugin.Get(), 0x00FFFFFF);
      Frame a{2, 2}, out{2, 2};
      AudioBlock audioA{4}, audioOut{4};
      testing::Fill(a, 50);
      testing::Fill(out, 9);
      audioA.samples.assign(4, 300);
      audioOut.samples.assign(4, 8);
      ASSERT_EQ(fx.plugin->ProcessFrame(U(&a), nullptr, U(&audioA), nullptr, U(&out),
                                        U(&audioOut), t, 0),
                S_OK);
      EXPECT_EQ(out.bytes, std::vector<BYTE>(12, 0));
      EXPECT_EQ(audioOut.samples, std::vector<std::int16_t>(4, 0));
    }
  }
}

TEST(FadeKernels, WeightsKeepTheirPrecision) {
  // The fade out keeps its quotient in double: 1 - 1/3 rounded once to
  // single precision, not 1 - (1/3 rounded to single).
  EXPECT_EQ(fade::FadeOutWeight(1.0f, 3.0f), static_cast<float>(1.0 - 1.0 / 3.0));
  EXPECT_NE(fade::FadeOutWeight(1.0f, 3.0f), 1.0f - 1.0f / 3.0f);
  EXPECT_EQ(fade::FadeInWeight(1.0f, 3.0f), 1.0f / 3.0f);
}

TEST(FadeKernels, FastPathsMatchTheFormula) {
  testing::ForEachVectorLevel([&] {
    std::mt19937 rng(11);
    // Odd lengths, so that every tail of the fast paths is run.
    for (std::size_t pixels : {0u, 1u, 5u, 31u, 33u, 1367u}) {
      std::vector<std::uint8_t> a(3 * pixels + 2), out, ref;
      std::vector<std::int16_t> sa(2 * pixels + 1), so(sa.size()), sr(sa.size());
      for (auto& v : a) v = static_cast<std::uint8_t>(rng());
      for (auto& v : sa) v = static_cast<std::int16_t>(rng());
      if (pixels == 1367) {  // every byte and the sample extremes are present
        for (std::size_t i = 0; i < 256 * 3; ++i) a[i] = static_cast<std::uint8_t>(i / 3);
        sa[0] = -32768;
        sa[1] = 32767;
        sa[2] = -1;
      }
      std::vector<float> ps = {0.0f, 1e-7f, 1e-30f, 0.25f, 0.3f, 1.0f / 3.0f, 0.49999997f, 0.5f,
                               0.7f, 0.99999994f, 1.0f, 1.5f, -0.5f, -1e-7f, 1e30f,
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN()};
      // Weights as a span of frames gives them: rounding in the formula
      // moves the line that the vector path fits, differently for each.
      for (int frame = 1; frame < 60; frame += 3) ps.push_back(fade::FadeInWeight(frame / 30.0f, 2.0f));
      for (int frame = 2; frame < 60; frame += 5) ps.push_back(fade::FadeOutWeight(frame / 30.0f, 2.0f));
      for (float p : ps) {
        for (std::uint32_t colour :
             {0x00000000u, 0x00FF8001u, 0xFF123456u, 0x00FFFFFFu, 0x00408CE0u, 0x00050A0Fu}) {
          out.assign(a.size(), 0xAB);
          ref.assign(a.size(), 0xAB);
          fade::FadeBytes(a.data(), out.data(), pixels, p, colour);
          fade::reference::FadeBytes(a.data(), ref.data(), pixels, p, colour);
          ASSERT_EQ(out, ref) << "p " << p << " colour " << colour << " pixels " << pixels;
        }
        so.assign(sa.size(), 0x5A5A);
        sr.assign(sa.size(), 0x5A5A);
        fade::FadeSamples(sa.data(), so.data(), sa.size() - 1, p);
        fade::reference::FadeSamples(sa.data(), sr.data(), sa.size() - 1, p);
        ASSERT_EQ(so, sr) << "p " << p << " samples " << sa.size() - 1;
      }
    }
  });
}

// Every sample value, for weights of the 16-bit path's every branch:
// shifted (below 2^-8, down to where every result is 0), with few bits,
// near 1, and those it leaves to the double path.
TEST(FadeKernels, SampleFadeMatchesTheFormulaForEverySample) {
  std::vector<std::int16_t> a(65536 + 7), out(a.size()), ref(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<std::int16_t>(i * 40503u);
  std::vector<float> ws = {0.0f,        -0.0f,       0x1p-149f,   0x1p-17f,    0x1.fffffep-17f,
                           0x1p-16f,    0x1.8p-15f,  0x1p-12f,    0x1.3p-10f,  0x1.fffffep-9f,
                           0x1p-8f,     0.25f,       0.375f,      0.5f,        0.75f,
                           0.3f,        1.0f / 3.0f, 0.99999994f, 1.0f,        1.0000001f,
                           -0.25f,      2.0f,        std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN()};
  std::mt19937 rng(23);
  std::uniform_real_distribution<float> exponent(-17.0f, 0.0f);
  for (int i = 0; i < 30; ++i) ws.push_back(std::exp2(exponent(rng)));
  for (float w : ws) {
    SCOPED_TRACE(::testing::Message() << "w " << std::hexfloat << w);
    fade::reference::FadeSamples(a.data(), ref.data(), a.size(), w);
    testing::ForEachVectorLevel([&] {
      fade::FadeSamples(a.data(), out.data(), a.size(), w);
      ASSERT_EQ(out, ref);
    });
  }
}

TEST(FadeKernels, WorkInPlace) {
  testing::ForEachVectorLevel([&] {
    std::vector<std::uint8_t> a(3 * 100), ref(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<std::uint8_t>(i * 7);
    fade::reference::FadeBytes(a.data(), ref.data(), 100, 0.3f, 0x00102030);
    fade::FadeBytes(a.data(), a.data(), 100, 0.3f, 0x00102030);
    EXPECT_EQ(a, ref);
    std::vector<std::int16_t> s(77), sref(77);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::int16_t>(i * 1000 - 30000);
    fade::reference::FadeSamples(s.data(), sref.data(), s.size(), 0.3f);
    fade::FadeSamples(s.data(), s.data(), s.size(), 0.3f);
    EXPECT_EQ(s, sref);
  });
}

}  // namespace
}  // namespace dravik
