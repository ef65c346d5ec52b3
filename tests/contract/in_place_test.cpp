// A host that edits in place passes one object as an input and as the
// output (or one clip as both A and B). A family whose every output byte
// comes from the same bytes of the inputs must give what it gives with
// separate buffers; the watermark, which samples other pixels of its
// inputs, must at least stay inside the buffer and give the same bytes each
// time. Under the sanitizer pass an access outside a buffer fails the test.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "families.h"
#include "frame_call.h"

namespace dravik::testing {
namespace {

using hostmedia::AudioBlock;
using hostmedia::Frame;

// Odd sizes, so that vector blocks end inside the frame and rows are not
// a multiple of any block.
constexpr LONG kOddWidth = 37, kOddHeight = 11;
constexpr std::size_t kOddSamples = 50;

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

struct Shared {
  HRESULT hr = E_UNEXPECTED;
  std::vector<BYTE> video;
  std::vector<std::int16_t> audio;
};

// One frame. Both runs start the output position with the input's bytes,
// so that bytes an effect leaves unwritten compare as well.
Shared RunFrame(const Family& f, const Variant& v, const Sharing& s, bool shared) {
  Effect fx = MakeEffect(f, &v);
  EXPECT_EQ(fx.plugin->Start(kSpan, 60), S_OK);
  std::array<std::unique_ptr<Frame>, 3> frames;
  std::array<std::unique_ptr<AudioBlock>, 3> blocks;
  for (int i = 0; i < 3; ++i) {
    frames[i] = std::make_unique<Frame>(kOddWidth, kOddHeight, "frame " + std::to_string(i));
    FillPattern(*frames[i], 11 + 7 * i);
    blocks[i] = std::make_unique<AudioBlock>(kOddSamples, "audio " + std::to_string(i));
    FillPattern(*blocks[i], 3 + 5 * i);
  }
  if (s.audio) blocks[s.output]->samples = blocks[s.input]->samples;
  else frames[s.output]->bytes = frames[s.input]->bytes;

  std::array<IUnknown*, 3> video{}, audio{};
  for (int i = 0; i < 3; ++i) {
    video[i] = U(frames[i].get());
    audio[i] = U(blocks[i].get());
  }
  int videoOut = kOut, audioOut = kOut;
  if (shared) {
    if (s.audio) {
      audio[s.output] = audio[s.input];
      if (s.output == kOut) audioOut = s.input;
    } else {
      video[s.output] = video[s.input];
      if (s.output == kOut) videoOut = s.input;
    }
  }
  Shared o;
  o.hr = fx.plugin->ProcessFrame(video[kA], video[kB], audio[kA], audio[kB], video[kOut], audio[kOut], kTime, 21);
  o.video = frames[videoOut]->bytes;
  o.audio = blocks[audioOut]->samples;
  for (int i = 0; i < 3; ++i) ExpectAllReleased(*frames[i], *blocks[i]);
  return o;
}

struct InPlaceCase {
  const Family* family;
  const Variant* variant;
  std::string name;
};
void PrintTo(const InPlaceCase& c, std::ostream* os) { *os << c.name; }

class InPlace : public ::testing::TestWithParam<InPlaceCase> {};

TEST_P(InPlace, OneObjectAsInputAndOutputGivesTheSeparateBuffersResult) {
  const Family& f = *GetParam().family;
  const Variant& v = *GetParam().variant;
  for (const Sharing& s : kSharings) {
    SCOPED_TRACE(s.what);
    const Shared separate = RunFrame(f, v, s, false);
    const Shared shared = RunFrame(f, v, s, true);
    ASSERT_EQ(separate.hr, S_OK);
    EXPECT_EQ(shared.hr, S_OK);
    if (f.samePlaceBytes) {
      EXPECT_EQ(shared.video, separate.video);
      EXPECT_EQ(shared.audio, separate.audio);
    } else {
      // Defined bytes: the same call on the same bytes gives them again.
      const Shared again = RunFrame(f, v, s, true);
      EXPECT_EQ(again.video, shared.video);
      EXPECT_EQ(again.audio, shared.audio);
      // Its audio is still sample by sample.
      EXPECT_EQ(shared.audio, separate.audio);
    }
  }
}

std::vector<InPlaceCase> InPlaceCases() {
  std::vector<InPlaceCase> out;
  for (const Family& f : Families()) {
    for (const Variant& v : f.variants) out.push_back({&f, &v, v.name.empty() ? f.name : f.name + "_" + v.name});
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Families, InPlace, ::testing::ValuesIn(InPlaceCases()),
                         [](const ::testing::TestParamInfo<InPlaceCase>& i) { return i.param.name; });

}  // namespace
}  // namespace dravik::testing
