// A host that edits in place passes one object as an input and as the
// output (or one clip as both A and B). The effects whose every output byte
// comes from the same bytes of the inputs must give what they give with
// separate buffers; the watermark, which samples other pixels of its
// inputs, must at least stay inside the buffer and give the same bytes each
// time. Under the sanitizer pass an access outside a buffer fails the test.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chromakey_overlay/chromakey_overlay.h"
#include "crossfade/crossfade.h"
#include "effect_harness.h"
#include "fade/fade.h"
#include "watermark/settings.h"
#include "watermark/watermark.h"
#include "wipe/wipe.h"

namespace dravik {
namespace {

using hostmedia::AudioBlock;
using hostmedia::Frame;
using testing::Effect;

// Odd sizes, so that vector blocks end inside the frame and rows are not
// a multiple of any block.
constexpr LONG kWidth = 37, kHeight = 11;
constexpr std::size_t kSamples = 50;
constexpr float kSpan = 2.0f, kTime = 0.7f;

enum Pos { kA = 0, kB = 1, kOut = 2 };

// The object at `input` is also passed at `output`.
struct Sharing {
  const char* what;
  bool audio;
  Pos input;
  Pos output;
};

const Sharing kSharings[] = {
    {"video out is video A", false, kA, kOut},
    {"video out is video B", false, kB, kOut},
    {"video A is video B", false, kA, kB},
    {"audio out is audio A", true, kA, kOut},
    {"audio out is audio B", true, kB, kOut},
    {"audio A is audio B", true, kA, kB},
};

struct EffectCase {
  std::string what;
  testing::CreateFn create;
  std::function<void(IDRVideoEffectPlugin*)> configure;
  bool twoClips;    // reads clip B (a one-clip effect skips the sharings with B)
  bool sameBytes;   // every output byte comes from the same bytes of the inputs
};

std::vector<EffectCase> Cases() {
  std::vector<EffectCase> cases;
  auto none = [](IDRVideoEffectPlugin*) {};
  cases.push_back({"cross fade", CreateVideoCrossFade, none, true, true});
  cases.push_back({"cross fade through a colour", CreateVideoCrossFade,
                   [](IDRVideoEffectPlugin* p) { static_cast<CVideoCrossFade*>(p)->m_fadeColor = 0x3080F0; },
                   true, true});
  cases.push_back({"fade in", CreateVideoFadeIn, none, false, true});
  cases.push_back({"fade out to a colour", CreateVideoFadeOut,
                   [](IDRVideoEffectPlugin* p) { static_cast<CVideoFadeOut*>(p)->m_fadeColor = 0xC01060; },
                   false, true});
  cases.push_back({"chroma key", CreateVideoChromaKey, none, false, true});
  cases.push_back({"overlay", CreateVideoOverlay, none, true, true});
  for (LONG code = 1; code <= 13; ++code) {
    cases.push_back({"wipe " + std::to_string(code), CreateVideoWipe,
                     [code](IDRVideoEffectPlugin* p) { static_cast<CVideoWipe*>(p)->m_wipeType = code; },
                     true, true});
  }
  for (int preset = 0; preset < kWatermarkPresetCount; ++preset) {
    for (LONG second : {0, 1}) {
      cases.push_back({"watermark preset " + std::to_string(preset) + (second ? ", B primary" : ""),
                       CreateVideoWatermark,
                       [preset, second](IDRVideoEffectPlugin* p) {
                         auto& s = static_cast<CVideoWatermark*>(p)->m_settings;
                         LoadPreset(preset, &s);
                         s.secondIsPrimary = second;
                       },
                       true, false});
    }
  }
  return cases;
}

struct Outcome {
  HRESULT hr = E_UNEXPECTED;
  std::vector<BYTE> video;
  std::vector<std::int16_t> audio;
};

// One frame. Both runs start the output position with the input's bytes,
// so that bytes an effect leaves unwritten compare as well.
Outcome RunFrame(const EffectCase& c, const Sharing& s, bool shared) {
  Effect fx{c.create};
  c.configure(fx.plugin.Get());
  EXPECT_EQ(fx.plugin->Start(kSpan, 60), S_OK);
  std::array<std::unique_ptr<Frame>, 3> frames;
  std::array<std::unique_ptr<AudioBlock>, 3> blocks;
  for (int i = 0; i < 3; ++i) {
    frames[i] = std::make_unique<Frame>(kWidth, kHeight, "frame " + std::to_string(i));
    testing::FillPattern(*frames[i], 11 + 7 * i);
    blocks[i] = std::make_unique<AudioBlock>(kSamples, "audio " + std::to_string(i));
    testing::FillPattern(*blocks[i], 3 + 5 * i);
  }
  if (s.audio) blocks[s.output]->samples = blocks[s.input]->samples;
  else frames[s.output]->bytes = frames[s.input]->bytes;

  std::array<IUnknown*, 3> v{}, a{};
  for (int i = 0; i < 3; ++i) {
    v[i] = testing::U(frames[i].get());
    a[i] = testing::U(blocks[i].get());
  }
  int videoOut = kOut, audioOut = kOut;
  if (shared) {
    if (s.audio) {
      a[s.output] = a[s.input];
      if (s.output == kOut) audioOut = s.input;
    } else {
      v[s.output] = v[s.input];
      if (s.output == kOut) videoOut = s.input;
    }
  }
  Outcome o;
  o.hr = fx.plugin->ProcessFrame(v[kA], v[kB], a[kA], a[kB], v[kOut], a[kOut], kTime, 21);
  o.video = frames[videoOut]->bytes;
  o.audio = blocks[audioOut]->samples;
  for (int i = 0; i < 3; ++i) testing::ExpectAllReleased(*frames[i], *blocks[i]);
  return o;
}

TEST(InPlace, OneObjectAsInputAndOutputGivesTheSeparateBuffersResult) {
  for (const EffectCase& c : Cases()) {
    for (const Sharing& s : kSharings) {
      if (!c.twoClips && (s.input == kB || s.output == kB)) continue;
      SCOPED_TRACE(c.what + ": " + s.what);
      const Outcome separate = RunFrame(c, s, false);
      const Outcome shared = RunFrame(c, s, true);
      ASSERT_EQ(separate.hr, S_OK);
      EXPECT_EQ(shared.hr, S_OK);
      if (c.sameBytes) {
        EXPECT_EQ(shared.video, separate.video);
        EXPECT_EQ(shared.audio, separate.audio);
      } else {
        // Defined bytes: the same call on the same bytes gives them again.
        const Outcome again = RunFrame(c, s, true);
        EXPECT_EQ(again.video, shared.video);
        EXPECT_EQ(again.audio, shared.audio);
        // The watermark's audio is still sample by sample.
        EXPECT_EQ(shared.audio, separate.audio);
      }
    }
  }
}

}  // namespace
}  // namespace dravik
