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
using hostmedia::Frame;
using testing::Effect;
using testing::U;

// A 4 x 2 chroma key run; the output frame has four spare bytes past
// 3 x W x H so a test can show the step stays inside the frame.
struct KeyRun {
  KeyRun() {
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

  Frame a{4, 2, "A"}, b{4, 2, "B"}, out{4, 2, "out"};
  AudioBlock audioA{6, "aA"}, audioB{6, "aB"}, audioOut{6, "aOut"};
  Effect fx{CreateVideoChromaKey};
};

// Neither icon bitmap is in the module: every icon request fails, and the
// effect entry's own request leaves the caller's reference null.
TEST(ChromaKeyAndOverlay, EveryIconRequestFails) {
  for (testing::CreateFn create : {CreateVideoChromaKey, CreateVideoOverlay}) {
    Effect fx{create};
    LONG somewhere = 0;
    auto* sentinel = reinterpret_cast<IUnknown*>(&somewhere);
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
