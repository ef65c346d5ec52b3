// The render host hands an effect a pooled output buffer without clearing
// it only when the effect writes every byte of it. Each effect runs here
// with each of its settings, at odd sizes and several times of its span,
// over an output filled with 0x00 and again with 0xFF: an effect writes
// every byte when both runs give the same bytes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "chromakey_overlay/chromakey_overlay.h"
#include "crossfade/crossfade.h"
#include "effect_harness.h"
#include "fade/fade.h"
#include "plugins/output_rule.h"
#include "watermark/settings.h"
#include "watermark/watermark.h"
#include "wipe/wipe.h"

namespace dravik::render {
namespace {

using testing::Effect;
using testing::U;

// Sets one of the effect's settings on its object.
using Setting = std::function<void(IDRVideoEffectPlugin*)>;

struct EffectSettings {
  const char* name;
  testing::CreateFn create;
  std::vector<Setting> settings;
};

template <class T>
T* Object(IDRVideoEffectPlugin* p) {
  return static_cast<T*>(p);
}

std::vector<Setting> Colours(std::function<void(IDRVideoEffectPlugin*, COLORREF)> set) {
  std::vector<Setting> out;
  for (COLORREF c : {0x000000u, 0xFFFFFFu, 0x123456u}) out.push_back([=](auto* p) { set(p, c); });
  return out;
}

std::vector<EffectSettings> AllEffects() {
  std::vector<EffectSettings> all;
  all.push_back({"CrossFade", CreateVideoCrossFade,
                 Colours([](auto* p, COLORREF c) { Object<CVideoCrossFade>(p)->m_fadeColor = c; })});
  all.push_back({"FadeIn", CreateVideoFadeIn,
                 Colours([](auto* p, COLORREF c) { Object<CVideoFadeIn>(p)->m_fadeColor = c; })});
  all.push_back({"FadeOut", CreateVideoFadeOut,
                 Colours([](auto* p, COLORREF c) { Object<CVideoFadeOut>(p)->m_fadeColor = c; })});
  all.push_back({"ChromaKey", CreateVideoChromaKey, {[](auto*) {}}});
  all.push_back({"Overlay", CreateVideoOverlay, {[](auto*) {}}});
  EffectSettings wipe{"Wipe", CreateVideoWipe, {}};
  for (LONG type = 1; type <= 13; ++type) {
    for (auto [tile, period] : {std::pair<LONG, LONG>{40, 40}, {1, 1}, {7, 3}, {3, 7}, {64, 16}}) {
      wipe.settings.push_back([=](auto* p) {
        auto* w = Object<CVideoWipe>(p);
        w->m_wipeType = type;
        w->m_tileSize = tile;
        w->m_stripePeriod = period;
      });
    }
  }
  all.push_back(wipe);
  EffectSettings watermark{"Watermark", CreateVideoWatermark, {}};
  for (int preset = 0; preset < kWatermarkPresetCount; ++preset) {
    for (std::int32_t second : {0, 1}) {
      watermark.settings.push_back([=](auto* p) {
        auto* w = Object<CVideoWatermark>(p);
        LoadPreset(preset, &w->m_settings);
        w->m_settings.secondIsPrimary = second;
      });
    }
  }
  all.push_back(watermark);
  return all;
}

// The output of one call over an output buffer filled with `fill`.
std::vector<BYTE> RunOver(IDRVideoEffectPlugin* effect, LONG w, LONG h, float at, BYTE fill) {
  hostmedia::Frame a(w, h, "A"), b(w, h, "B"), out(w, h, "out");
  testing::FillPattern(a, 1);
  testing::FillPattern(b, 2);
  testing::Fill(out, fill);
  hostmedia::AudioBlock audioA(64, "aA"), audioB(64, "aB"), audioOut(64, "aOut");
  EXPECT_EQ(effect->Start(1.0f, 30), S_OK);
  EXPECT_EQ(effect->ProcessFrame(U(&a), U(&b), U(&audioA), U(&audioB), U(&out), U(&audioOut), at, 0),
            S_OK);
  EXPECT_EQ(effect->Shutdown(), S_OK);
  return out.bytes;
}

TEST(OutputRule, TheHostClearsTheOutputOfExactlyTheEffectsThatLeaveBytesUnwritten) {
  for (const EffectSettings& e : AllEffects()) {
    SCOPED_TRACE(e.name);
    Effect fx(e.create);
    bool writesAll = true;
    for (const Setting& set : e.settings) {
      set(fx.plugin.Get());
      for (auto [w, h] : {std::pair<LONG, LONG>{1, 1}, {7, 5}, {2, 9}, {33, 17}}) {
        for (float at : {0.0f, 0.37f, 1.0f}) {
          writesAll = writesAll && RunOver(fx.plugin.Get(), w, h, at, 0x00) ==
                                       RunOver(fx.plugin.Get(), w, h, at, 0xFF);
        }
      }
    }
    EXPECT_EQ(OutputNeedsClearing(fx.plugin.Get()), !writesAll);
  }
}

}  // namespace
}  // namespace dravik::render
