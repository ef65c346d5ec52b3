// Frames split into bands across the pool's threads give the bytes of one
// thread, for every effect's frame step, at every vector level. Every test
// name starts with "Concurrent" so that the thread-checking pass runs them.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bands/bands.h"
#include "chromakey_overlay/step.h"
#include "crossfade/step.h"
#include "fade/step.h"
#include "run_together.h"
#include "support/vector_levels.h"
#include "watermark/step.h"
#include "wipe/step.h"

namespace dravik::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Size {
  std::int32_t width, height;
};
// A frame of many bands, one of an odd width, and a wide one whose
// watermark rectangle is wider than the sampler's one pass.
constexpr Size kSizes[] = {{1280, 720}, {1001, 777}, {4608, 160}};

// Under the thread checker what is checked is how the bands meet, at a
// hundred times the cost of each frame: one size at the machine's own level
// does. The normal build checks the bytes of every level and size.
#if defined(__SANITIZE_THREAD__)
constexpr std::size_t kCheckedSizes = 1;
template <class Body>
void OnLevels(Body body) {
  body();
}
#else
constexpr std::size_t kCheckedSizes = std::size(kSizes);
template <class Body>
void OnLevels(Body body) {
  ForEachVectorLevel(body);
}
#endif

Bytes Noise(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(n);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

// One step over frames A and B into the output (all 3 x W x H bytes).
using Run = std::function<void(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                               Size size)>;
struct Case {
  std::string name;
  Run run;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  const auto bytes = [](Size s) { return 3 * static_cast<std::size_t>(s.width) * s.height; };
  for (float t : {0.0f, 0.3f, 0.75f, 1.0f}) {
    for (std::uint32_t colour : {0u, 0x00204080u}) {
      cases.push_back({"CrossFade t=" + std::to_string(t) + " colour=" + std::to_string(colour),
                       [=](const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, Size s) {
                         crossfade::Step(t, 1.0f, colour).Video(a, b, out, bytes(s));
                       }});
    }
  }
  // A span of 0: the weights are not numbers, which the plain formula takes.
  cases.push_back({"CrossFade without a span",
                   [=](const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, Size s) {
                     crossfade::Step(0.5f, 0.0f, 0).Video(a, b, out, bytes(s));
                   }});
  for (auto direction : {fade::Direction::kIn, fade::Direction::kOut}) {
    cases.push_back({direction == fade::Direction::kIn ? "FadeIn" : "FadeOut",
                     [=](const std::uint8_t* a, const std::uint8_t*, std::uint8_t* out, Size s) {
                       fade::Step(direction, 0.4f, 1.0f, 0x00336699).Video(a, out, bytes(s) / 3);
                     }});
  }
  cases.push_back({"ChromaKey", [=](const std::uint8_t* a, const std::uint8_t*, std::uint8_t* out,
                                    Size s) { chromakey::Step(0.6f, 1.0f).Video(a, out, bytes(s)); }});
  for (std::int32_t code = wipe::kLeftToRight; code <= wipe::kCounterClockwiseDial; ++code) {
    for (float t : {0.37f, 0.8f}) {
      cases.push_back({"Wipe " + std::to_string(code) + " t=" + std::to_string(t),
                       [=](const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, Size s) {
                         wipe::Step(t, 1.0f, code, {40, 40}).Video({a, b, out, s.width, s.height});
                       }});
    }
    // Rows top first, as MLT holds them: the last row first, a negative stride.
    cases.push_back({"Wipe " + std::to_string(code) + " top first",
                     [=](const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, Size s) {
                       const std::ptrdiff_t row = 3 * static_cast<std::ptrdiff_t>(s.width);
                       const std::ptrdiff_t last = row * (s.height - 1);
                       wipe::Step(0.45f, 1.0f, code, {24, 56})
                           .Video({a + last, b + last, out + last, s.width, s.height, -row});
                     }});
  }
  for (int preset = 0; preset < kWatermarkPresetCount; ++preset) {
    for (float t : {0.5f, 1.3f, 2.2f, 3.0f}) {
      cases.push_back({"Watermark " + std::to_string(preset) + " t=" + std::to_string(t),
                       [=](const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, Size s) {
                         WatermarkSettings settings;
                         LoadPreset(preset, &settings);
                         watermark::Step(settings, t, 3.0f)
                             .Video(a, b, out, bytes(s), s.width, s.height);
                       }});
    }
    cases.push_back({"Watermark " + std::to_string(preset) + " top first",
                     [=](const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, Size s) {
                       WatermarkSettings settings;
                       LoadPreset(preset, &settings);
                       const std::ptrdiff_t row = 3 * static_cast<std::ptrdiff_t>(s.width);
                       const std::ptrdiff_t last = row * (s.height - 1);
                       watermark::Step(settings, 1.1f, 3.0f)
                           .Video(a + last, b + last, out + last, bytes(s), s.width, s.height, -row);
                     }});
  }
  return cases;
}

// Bands of 64 KB: frames of test size split into many bands, with edges
// at every kind of place.
class Bands : public ::testing::Test {
 protected:
  void SetUp() override { bands::SetMinBandBytes(64 << 10); }
  void TearDown() override {
    bands::SetThreadCount(0);
    bands::SetMinBandBytes(0);
  }
};

TEST_F(Bands, ConcurrentEveryThreadCountGivesTheBytesOfOneThread) {
  const std::vector<Case> cases = Cases();
  for (std::size_t k = 0; k < kCheckedSizes; ++k) {
    const Size size = kSizes[k];
    const std::size_t n = 3 * static_cast<std::size_t>(size.width) * size.height;
    const Bytes a = Noise(n, 1), b = Noise(n, 2);
    SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height);
    OnLevels([&] {
      for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bands::SetThreadCount(1);
        Bytes one(n, 0xA5);
        c.run(a.data(), b.data(), one.data(), size);
        for (unsigned threads : {2u, 3u, 7u}) {
          bands::SetThreadCount(threads);
          Bytes many(n, 0x5A);
          c.run(a.data(), b.data(), many.data(), size);
          ASSERT_TRUE(many == one) << threads << " threads";
        }
      }
    });
  }
  EXPECT_GT(bands::LiveThreads(), 0u) << "the frames ran in bands";
}

// In place, the output being input A, as the cross fade and the fades allow.
TEST_F(Bands, ConcurrentInPlaceFramesGiveTheBytesOfOneThread) {
  const Size size = kSizes[1];
  const std::size_t n = 3 * static_cast<std::size_t>(size.width) * size.height;
  const Bytes a = Noise(n, 3), b = Noise(n, 4);
  const auto run = [&](unsigned threads, std::uint32_t colour) {
    bands::SetThreadCount(threads);
    Bytes out = a;
    crossfade::Step(0.3f, 1.0f, colour).Video(out.data(), b.data(), out.data(), n);
    fade::Step(fade::Direction::kOut, 0.2f, 1.0f, 0x00FFFFFF).Video(out.data(), out.data(), n / 3);
    return out;
  };
  OnLevels([&] {
    for (std::uint32_t colour : {0u, 0x00102030u}) {
      const Bytes one = run(1, colour);
      for (unsigned threads : {2u, 3u, 7u}) EXPECT_TRUE(run(threads, colour) == one) << threads;
    }
  });
}

TEST_F(Bands, ConcurrentBandsCoverTheSpanOnceInWholeUnits) {
  struct Row {
    std::size_t units, minUnits;
    unsigned threads, bands;
  };
  const Row rows[] = {
      {0, 1, 4, 1},    {1, 1, 4, 1},    {7, 1, 4, 4},      {100, 30, 8, 3},
      {100, 51, 8, 1}, {1080, 68, 7, 7}, {1080, 68, 64, 15}, {5, 0, 3, 3},
  };
  for (const Row& row : rows) {
    bands::SetThreadCount(row.threads);
    std::vector<std::atomic<int>> seen(row.units);
    std::atomic<unsigned> count{0};
    bands::ForBands(row.units, row.minUnits, [&](std::size_t begin, std::size_t end) {
      EXPECT_LE(begin, end);
      for (std::size_t i = begin; i < end; ++i) seen[i].fetch_add(1);
      count.fetch_add(1);
    });
    for (std::size_t i = 0; i < row.units; ++i) EXPECT_EQ(seen[i].load(), 1) << i;
    EXPECT_EQ(count.load(), row.bands) << row.units << " units over " << row.threads;
  }
}

// Two hosts' threads at once: one has the pool, the other runs its frame
// whole; a run from inside a band takes one band. The bytes never change.
TEST_F(Bands, ConcurrentFramesFromManyThreadsAndNestedRuns) {
  const Size size = kSizes[0];
  const std::size_t n = 3 * static_cast<std::size_t>(size.width) * size.height;
  const Bytes a = Noise(n, 5), b = Noise(n, 6);
  bands::SetThreadCount(1);
  Bytes one(n);
  wipe::Step(0.6f, 1.0f, wipe::kCircleToCenter, {}).Video({a.data(), b.data(), one.data(), size.width, size.height});
  bands::SetThreadCount(4);
  std::vector<Bytes> outs(kThreads, Bytes(n));
  RunTogether(kThreads, [&](int t) {
    for (int round = 0; round < 5; ++round) {
      wipe::Step(0.6f, 1.0f, wipe::kCircleToCenter, {})
          .Video({a.data(), b.data(), outs[t].data(), size.width, size.height});
    }
  });
  for (const Bytes& out : outs) EXPECT_TRUE(out == one);
  std::atomic<int> inner{0};
  bands::ForBands(8, 1, [&](std::size_t, std::size_t) {
    bands::ForBands(8, 1, [&](std::size_t begin, std::size_t end) {
      EXPECT_EQ(begin, 0u);
      EXPECT_EQ(end, 8u);
      inner.fetch_add(1);
    });
  });
  EXPECT_EQ(inner.load(), 4);
}

TEST_F(Bands, ConcurrentThreadsEndWhenStoppedAndStartAgain) {
  bands::StopThreads();
  bands::SetThreadCount(3);
  bands::ForBands(6, 1, [](std::size_t, std::size_t) {});
  EXPECT_EQ(bands::LiveThreads(), 2u);
  bands::StopThreads();
  EXPECT_EQ(bands::LiveThreads(), 0u);
  std::atomic<int> ran{0};
  bands::ForBands(6, 1, [&](std::size_t begin, std::size_t end) { ran.fetch_add(static_cast<int>(end - begin)); });
  EXPECT_EQ(ran.load(), 6);
  EXPECT_EQ(bands::LiveThreads(), 2u);
  // A host that runs frames in parallel itself takes one band a frame.
  {
    bands::OneBandPerFrame one;
    std::atomic<int> count{0};
    bands::ForBands(6, 1, [&](std::size_t, std::size_t) { count.fetch_add(1); });
    EXPECT_EQ(count.load(), 1);
  }
  bands::StopThreads();
}

}  // namespace
}  // namespace dravik::testing
