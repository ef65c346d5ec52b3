#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "chromakey_overlay/chromakey_overlay.h"
#include "chromakey_overlay/kernels.h"
#include "effect_harness.h"
#include "vector_levels.h"

namespace dravik {
namespace {

using hostmedia::AudioBlock;
using hostmedia::CallLog;
using hostmedia::Frame;
using testing::Effect;
using testing::U;

// A 4 x 2 chroma key run; the output frame has four spare bytes past
// 3 x W x H so a test can show the step stays inside the frame.
struct KeyRun {
  explicit KeyRun(CallLog* log = nullptr)
      : a{4, 2, "A", log}, b{4, 2, "B", log}, out{4, 2, "out", log},
        audioA{6, "aA", log}, audioB{6, "aB", log}, audioOut{6, "aOut", log} {
    out.bytes.resize(28, 0xEE);
    out.object->SetBuffer(out.bytes.data(), 28);
  }

  HRESULT Run(float curTime, float total = 2.0f) {
    EXPECT_EQ(fx.plugin->Start(total, 60), S_OK);
    return fx.plugin->ProcessFrame(U(&a), U(&b), U(&audioA), U(&audioB), U(&out), U(&audioOut),
                                   curTime, 0);
  }
  std::vector<BYTE> Frame24() const { return {out.bytes.begin(), out.bytes.begin() + 24}; }
  std::vector<BYTE> Spare() const { return {out.bytes.begin() + 24, out.bytes.end()}; }
  void ExpectReleased() { testing::ExpectAllReleased(a, b, out, audioA, audioB, audioOut); }

  Frame a, b, out;
  AudioBlock audioA, audioB, audioOut;
  Effect fx{CreateVideoChromaKey};
};

TEST(ChromaKeyAndOverlay, IdentityTimingOffsetsAndIcons) {
  struct Case {
    testing::CreateFn create;
    const IID* own;
    const char* shortName;
    const char* fullName;
    const char* description;
  } cases[] = {
      {CreateVideoChromaKey, &IID_IVideoChromaKey, "ChromaKey", "Video Chroma Key",
       "Blend one video with another"},
      {CreateVideoOverlay, &IID_IVideoOverlay, "Overlay", "Video Overlay",
       "Overlay one visual source over another"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shortName);
    Effect fx{c.create};
    GUID type{};
    ASSERT_EQ(fx.info->GetPluginType(&type), S_OK);
    EXPECT_EQ(type, PluginTypeTwoClip);
    BSTR s = nullptr, f = nullptr, d = nullptr, co = nullptr;
    ASSERT_EQ(fx.info->GetPluginInfo(&s, &f, &d, &co, nullptr, nullptr), S_OK);
    EXPECT_EQ(testing::TakeTaskString(s), c.shortName);
    EXPECT_EQ(testing::TakeTaskString(f), c.fullName);
    EXPECT_EQ(testing::TakeTaskString(d), c.description);
    EXPECT_EQ(testing::TakeTaskString(co), "Tamberlin Inc.");

    EXPECT_EQ(fx.Duration(), 2.0);
    EXPECT_EQ(fx.BeginOffset(), 0.0);
    EXPECT_EQ(fx.EndOffset(), 99.0);  // answered without writing the variable
    LONG track = 0;
    EXPECT_EQ(fx.plugin->End(nullptr), S_OK);
    EXPECT_EQ(fx.plugin->End(&track), S_OK);
    EXPECT_EQ(track, 2);
    EXPECT_EQ(fx.plugin->Init(), S_OK);
    EXPECT_EQ(fx.plugin->Shutdown(), S_OK);
    EXPECT_EQ(fx.info->DoPluginProperties(), S_OK);

    // Neither icon bitmap is in the module: every icon request fails, and
    // the effect entry's own request leaves the caller's reference null.
    auto* sentinel = reinterpret_cast<IUnknown*>(&track);
    IUnknown* icon = sentinel;
    EXPECT_EQ(fx.info->GetPluginIcon(&icon), E_ICON_CANTLOAD);
    EXPECT_EQ(icon, sentinel);
    EXPECT_EQ(fx.info->GetPluginIcon(nullptr), E_ICON_CANTLOAD);
    ComPtr<IPluginEntry> pluginEntry;
    ASSERT_EQ(fx.plugin->QueryInterface(IID_IPluginEntry, pluginEntry.PutVoid()), S_OK);
    EXPECT_EQ(pluginEntry->GetIcon(&icon), E_ICON_CANTLOAD);
    EXPECT_EQ(icon, sentinel);
    ComPtr<IEffectEntry> effectEntry;
    ASSERT_EQ(fx.plugin->QueryInterface(IID_IEffectEntry, effectEntry.PutVoid()), S_OK);
    EXPECT_EQ(effectEntry->GetIcon(&icon), E_ICON_CANTLOAD);
    EXPECT_EQ(icon, nullptr);
    EXPECT_EQ(effectEntry->GetIcon(nullptr), E_POINTER);

    // Each Start replaces the span.
    auto* object = static_cast<EffectBase*>(fx.plugin.Get());
    EXPECT_EQ(fx.plugin->Start(4.0f, 120), S_OK);
    EXPECT_EQ(fx.plugin->Start(2.5f, 75), S_OK);
    EXPECT_EQ(object->m_totalTime, 2.5f);
    EXPECT_EQ(object->m_totalFrames, 75);

    // The interface table: the entry interface is the identity, IDispatch
    // is the class's own interface.
    auto query = [&](const IID& iid) {
      void* p = nullptr;
      const HRESULT hr = fx.plugin->QueryInterface(iid, &p);
      if (SUCCEEDED(hr)) static_cast<IUnknown*>(p)->Release();
      return std::make_pair(hr, p);
    };
    for (const IID* iid : {&IID_IUnknown, &IID_IPluginEntry, &IID_IEffectEntry,
                           &IID_IDRVideoEffectPlugin, &IID_IDRPluginInfo, c.own, &IID_IDispatch}) {
      EXPECT_EQ(query(*iid).first, S_OK);
    }
    EXPECT_EQ(query(IID_IUnknown).second, query(IID_IPluginEntry).second);
    EXPECT_EQ(query(IID_IDispatch).second, query(*c.own).second);
    EXPECT_EQ(query(IID_IVideoFadeIn).first, E_NOINTERFACE);
  }
}

TEST(ChromaKey, ScalesClipAByTheProgress) {
  struct Case {
    const char* what;
    float curTime, total;
    std::uint8_t a, out;
  } cases[] = {
      {"start of the span is black", 0.0f, 2.0f, 200, 0},
      {"end of the span is clip A", 2.0f, 2.0f, 200, 200},
      {"half way, 127.5 truncated", 1.0f, 2.0f, 255, 127},
      // r in double: 55 x (3 / 11) comes out just below 15; with r rounded
      // to single precision it would be just above.
      {"progress kept in double", 3.0f, 11.0f, 55, 14},
      {"past the end wraps to the low bits", 3.0f, 2.0f, 200, 44},
      {"before the start wraps too", -1.0f, 2.0f, 3, 255},  // -1.5 truncated to -1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeyRun r;
    testing::Fill(r.a, c.a);
    testing::FillPattern(r.audioOut, 1);
    const std::vector<std::int16_t> audioBefore = r.audioOut.samples;
    ASSERT_EQ(r.Run(c.curTime, c.total), S_OK);
    EXPECT_EQ(r.Frame24(), std::vector<BYTE>(24, c.out));
    EXPECT_EQ(r.Spare(), std::vector<BYTE>(4, 0xEE));
    EXPECT_EQ(r.audioOut.samples, audioBefore);
    r.ExpectReleased();
  }
}

TEST(ChromaKey, EveryChannelAndByteScalesAlikeAndClipBPlaysNoPart) {
  KeyRun r;
  testing::FillPattern(r.a, 5);
  testing::FillPattern(r.b, 6);
  ASSERT_EQ(r.Run(2.0f), S_OK);
  EXPECT_EQ(r.Frame24(), r.a.bytes);
  testing::FillPattern(r.b, 9);
  ASSERT_EQ(r.Run(0.5f), S_OK);
  for (std::size_t i = 0; i < 24; ++i) {
    EXPECT_EQ(r.out.bytes[i], static_cast<BYTE>(r.a.bytes[i] / 4)) << i;
  }
  for (auto* media : {&r.b.object, &r.audioA.object, &r.audioB.object, &r.audioOut.object}) {
    EXPECT_EQ((*media)->QueryCount(IID_HostSampleBuffer), 0);
    EXPECT_EQ((*media)->QueryCount(IID_HostVideoFormat), 0);
  }
  // The size of A stands for both frames; the output's is never asked.
  EXPECT_EQ(r.out.object->VideoSizeCalls(), 0);
}

TEST(ChromaKey, QueriesAndCallsInOrder) {
  CallLog log;
  KeyRun r(&log);
  ASSERT_EQ(r.Run(1.0f), S_OK);
  const std::vector<std::string> expected = {
      "A.QueryInterface(HostVideoFormat)",  "out.QueryInterface(HostVideoFormat)",
      "A.GetVideoSize",                     "A.QueryInterface(HostSampleBuffer)",
      "out.QueryInterface(HostSampleBuffer)", "A.GetSampleBuffer",
      "out.GetSampleBuffer"};
  EXPECT_EQ(log.entries, expected);
}

TEST(ChromaKey, MissingFramesDoNothing) {
  for (bool dropA : {true, false}) {
    KeyRun r;
    testing::Fill(r.a, 100);
    ASSERT_EQ(r.fx.plugin->Start(2.0f, 60), S_OK);
    ASSERT_EQ(r.fx.plugin->ProcessFrame(dropA ? nullptr : U(&r.a), U(&r.b), nullptr, nullptr,
                                        dropA ? U(&r.out) : nullptr, nullptr, 1.0f, 0),
              S_OK);
    EXPECT_EQ(r.Frame24(), std::vector<BYTE>(24, 0));
    EXPECT_EQ(r.a.object->QueryCount(IID_HostVideoFormat), 0);
    EXPECT_EQ(r.out.object->QueryCount(IID_HostVideoFormat), 0);
    r.ExpectReleased();
  }
}

TEST(ChromaKey, FailuresReleaseEverythingAndWriteNothing) {
  const HRESULT kFail = MakeHr(0x80045678u);
  enum Where { FormatOfA, FormatOfOut, SizeOfA, BufferOfA, SampleBufferOfOut, BufferOfOut };
  for (Where where :
       {FormatOfA, FormatOfOut, SizeOfA, BufferOfA, SampleBufferOfOut, BufferOfOut}) {
    SCOPED_TRACE(where);
    KeyRun r;
    testing::Fill(r.a, 10);
    testing::Fill(r.out, 99);
    switch (where) {
      case FormatOfA: r.a.object->FailQuery(IID_HostVideoFormat, kFail); break;
      case FormatOfOut: r.out.object->FailQuery(IID_HostVideoFormat, kFail); break;
      case SizeOfA: r.a.object->FailGetVideoSize(kFail); break;
      case BufferOfA: r.a.object->FailGetSampleBuffer(kFail); break;
      case SampleBufferOfOut: r.out.object->FailQuery(IID_HostSampleBuffer, kFail); break;
      case BufferOfOut: r.out.object->FailGetSampleBuffer(kFail); break;
    }
    EXPECT_EQ(r.Run(2.0f), kFail);
    EXPECT_EQ(r.out.bytes, std::vector<BYTE>(28, 99));
    r.ExpectReleased();
  }
}

TEST(ChromaKey, FramesThatCannotHoldTheSizeAreRejected) {
  struct Case {
    const char* what;
    LONG width, height;
    LONG aLength, outLength;
    bool nullA;
  } cases[] = {
      {"input shorter than 3 x W x H", 4, 2, 23, 28, false},
      {"output shorter than 3 x W x H", 4, 2, 24, 23, false},
      {"negative width", -4, 2, 24, 28, false},
      {"negative height", 4, -2, 24, 28, false},
      {"3 x W x H beyond 32 bits", 65536, 65536, 24, 28, false},
      {"negative input length", 4, 2, -1, 28, false},
      {"null input with a length", 4, 2, 24, 28, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeyRun r;
    testing::Fill(r.a, 10);
    testing::Fill(r.out, 42);
    r.a.object->SetVideoSize(c.width, c.height);
    r.a.object->SetBuffer(c.nullA ? nullptr : r.a.bytes.data(), c.aLength);
    r.out.object->SetBuffer(r.out.bytes.data(), c.outLength);
    EXPECT_EQ(r.Run(2.0f), E_INVALIDARG);
    EXPECT_EQ(r.out.bytes, std::vector<BYTE>(28, 42));
    r.ExpectReleased();
  }
}

TEST(ChromaKey, AnEmptyFrameWritesNothing) {
  KeyRun r;
  r.a.object->SetVideoSize(0, 5);
  testing::Fill(r.out, 42);
  EXPECT_EQ(r.Run(1.0f), S_OK);
  EXPECT_EQ(r.out.bytes, std::vector<BYTE>(28, 42));
}

TEST(ChromaKey, BeforeAnyStartTheOutputIsDefined) {
  // No Start: the span is 0, so r is a NaN (0 / 0) or an infinity, which
  // the truncation turns into 0 for every byte.
  for (float t : {0.0f, 1.0f, -1.0f}) {
    SCOPED_TRACE(t);
    Effect fx{CreateVideoChromaKey};
    Frame a{2, 2}, out{2, 2};
    testing::FillPattern(a, 3);
    testing::Fill(out, 9);
    ASSERT_EQ(fx.plugin->ProcessFrame(U(&a), nullptr, nullptr, nullptr, U(&out), nullptr, t, 0),
              S_OK);
    EXPECT_EQ(out.bytes, std::vector<BYTE>(12, 0));
  }
}

TEST(Overlay, TouchesNoBuffer) {
  Effect fx{CreateVideoOverlay};
  Frame a{4, 2}, b{4, 2}, out{4, 2};
  AudioBlock audioA{6}, audioB{6}, audioOut{6};
  testing::FillPattern(a, 1);
  testing::FillPattern(b, 2);
  testing::FillPattern(out, 3);
  testing::FillPattern(audioOut, 4);
  const std::vector<BYTE> before = out.bytes;
  const std::vector<std::int16_t> audioBefore = audioOut.samples;
  for (bool started : {false, true}) {
    if (started) {
      ASSERT_EQ(fx.plugin->Start(2.0f, 60), S_OK);
    }
    EXPECT_EQ(fx.plugin->ProcessFrame(U(&a), U(&b), U(&audioA), U(&audioB), U(&out),
                                      U(&audioOut), 1.0f, 0),
              S_OK);
    EXPECT_EQ(out.bytes, before);
    EXPECT_EQ(audioOut.samples, audioBefore);
  }
  for (auto* media : {&a.object, &b.object, &out.object, &audioA.object, &audioOut.object}) {
    EXPECT_EQ((*media)->PeakExtraReferences(), 0);
  }
}

TEST(ChromaKeyKernels, FastPathsMatchTheFormula) {
  testing::ForEachVectorLevel([&] {
    std::mt19937 rng(13);
    for (std::size_t n : {0u, 1u, 7u, 31u, 33u, 95u, 97u, 4099u}) {
      std::vector<std::uint8_t> a(n + 3), out, ref;
      for (auto& v : a) v = static_cast<std::uint8_t>(rng());
      if (n == 4099) {
        for (std::size_t i = 0; i < 256; ++i) a[i] = static_cast<std::uint8_t>(i);
      }
      std::vector<double> rs = {0.0, 1e-300, 1e-7, 0.25, 1.0 / 3.0, 0.5, 0.7, 0.9999999999999999,
                                1.0, 1.5, -0.5, -1e-9, 1e10, 1e300,
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN()};
      // Progress as a span of frames gives it, in full double precision.
      for (int frame = 1; frame < 90; frame += 4) rs.push_back(static_cast<double>(frame / 30.0f) / 3.0);
      for (double r : rs) {
        out.assign(a.size(), 0xAB);
        ref.assign(a.size(), 0xAB);
        chromakey::ScaleBytes(a.data(), out.data(), n, r);
        chromakey::reference::ScaleBytes(a.data(), ref.data(), n, r);
        ASSERT_EQ(out, ref) << "r " << r << " n " << n;
      }
    }
  });
}

}  // namespace
}  // namespace dravik
