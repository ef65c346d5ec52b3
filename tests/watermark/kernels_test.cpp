// The fast compositing paths against the plain formula, byte for byte, on
// every vector path the processor offers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "watermark/kernels.h"
#include "watermark/settings.h"
#include "vector_levels.h"

namespace dravik {
namespace {

template <typename Body>
void OnEveryPath(Body body) {
  testing::ForEachVectorLevel(body);
}

void ExpectSameAsFormula(const std::vector<std::uint8_t>& primary,
                         const std::vector<std::uint8_t>& mark, std::size_t n, std::int32_t w,
                         std::int32_t h, const watermark::Animation& a, const std::string& what) {
  std::vector<std::uint8_t> fast(n, 1), ref(n, 2);
  watermark::Composite(primary.data(), mark.data(), fast.data(), n, w, h, a);
  watermark::reference::Composite(primary.data(), mark.data(), ref.data(), n, w, h, a);
  // The first differing byte says more than two dumped frames.
  std::size_t i = 0;
  while (i < n && fast[i] == ref[i]) ++i;
  ASSERT_EQ(i, n) << what << ": byte " << i << " is " << int{fast[i]} << ", formula "
                  << int{ref[i]} << " (background " << int{primary[i]} << ")";
}

// A 256 x 256 watermark at full size over the whole frame, so every pair
// of background byte v and watermark byte s occurs: pixel (x, y) blends
// (x, y) in its first byte and (y, x) in its second.
TEST(WatermarkBlend, EveryBytePairAtAnyOpacity) {
  constexpr std::int32_t kSide = 256;
  const std::size_t n = 3 * kSide * kSide;
  std::vector<std::uint8_t> primary(n), mark(n);
  for (std::int32_t y = 0; y < kSide; ++y) {
    for (std::int32_t x = 0; x < kSide; ++x) {
      const std::size_t p = 3 * (static_cast<std::size_t>(y) * kSide + x);
      primary[p] = static_cast<std::uint8_t>(x);
      primary[p + 1] = static_cast<std::uint8_t>(y);
      primary[p + 2] = static_cast<std::uint8_t>(x ^ y);
      mark[p] = static_cast<std::uint8_t>(y);
      mark[p + 1] = static_cast<std::uint8_t>(x);
      mark[p + 2] = static_cast<std::uint8_t>(x + y);
    }
  }
  struct Weights {
    double keep, alpha;
  };
  std::vector<Weights> cases;
  // Opacities near fractions with small denominators put many sums within
  // a rounding error of a whole number; others are held exactly by narrow
  // fixed point, or lie next to 0 and 1.
  for (double alpha : {0.7, 0.15, 0.3, 0.85, 1.0 / 3.0, 2.0 / 3.0, 0.1, 0.2, 0.9, 0.25, 0.5,
                       17.0 / 64.0, 3.0 / 32768.0, 0.123456789, 1e-6, 1.0 - 1e-6, 0.0, 1.0})
    cases.push_back({1.0 - alpha, alpha});
  // Frame times of a 3-second animation at 30 frames per second.
  for (int k = 1; k < 90; ++k) {
    const double t = static_cast<double>(static_cast<float>(k / 30.0)) / 3.0;
    cases.push_back({1.0 - t, t});
    cases.push_back({t, 1.0 - t});
  }
  // Weights that do not add up to 1: sums past 255 keep their low 8 bits;
  // weights outside 0..1 or not numbers take the plain formula.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (Weights w : {Weights{1.0, 1.0}, Weights{0.6, 0.7}, Weights{0.999, 0.999},
                    Weights{2.0, -0.5}, Weights{0.5, nan}, Weights{1.5, 0.0}})
    cases.push_back(w);
  OnEveryPath([&] {
    for (const Weights& w : cases) {
      watermark::Animation a;
      a.alpha = w.alpha;
      a.keep = w.keep;
      a.scale = 1.0;
      ExpectSameAsFormula(primary, mark, n, kSide, kSide, a,
                          "keep " + std::to_string(w.keep) + " alpha " + std::to_string(w.alpha));
    }
  });
}

// Every preset through its animation at the frame times a host really
// asks for, and at progress values whose opacities no fixed point holds:
// sampling, mirroring, the row pieces around the rectangle and the tails
// of odd widths.
TEST(WatermarkBlend, PresetsAtFrameTimesMatchTheFormula) {
  struct Size {
    std::int32_t w, h;
  };
  // Odd sizes, a single pixel, and rows wider than one pass of columns.
  const Size sizes[] = {{1, 1}, {7, 5}, {33, 17}, {161, 91}, {2500, 4}};
  std::vector<WatermarkSettings> records(g_watermarkPresets, g_watermarkPresets + 5);
  // Mirrored left to right as well as top to bottom.
  WatermarkSettings turning = g_watermarkPresets[2];
  turning.rotationX = 3;
  records.push_back(turning);
  std::vector<double> progress = {0.3, 0.7, 0.15, 1.0 / 3.0};
  for (int k = 0; k <= 90; ++k) progress.push_back(k / 90.0);
  std::mt19937 rng(5);
  for (const Size& size : sizes) {
    const std::size_t bytes = 3 * static_cast<std::size_t>(size.w) * size.h;
    const std::size_t n = bytes + 1;  // a trailing partial pixel
    std::vector<std::uint8_t> primary(n), mark(bytes);
    // Smooth content with long runs of equal neighbours, as in pictures,
    // and noise.
    for (std::size_t i = 0; i < n; ++i)
      primary[i] = static_cast<std::uint8_t>(i % 5 == 0 ? rng() : i / 97);
    for (std::size_t i = 0; i < bytes; ++i)
      mark[i] = static_cast<std::uint8_t>(i % 7 == 0 ? rng() : i / 89);
    OnEveryPath([&] {
      for (std::size_t r = 0; r < records.size(); ++r) {
        for (double t : progress) {
          // curTime on a 3-second span, as the host hands it in.
          const float curTime = static_cast<float>(t * 3.0);
          const watermark::Animation a = watermark::Animate(records[r], curTime, 3.0f);
          ExpectSameAsFormula(primary, mark, n, size.w, size.h, a,
                              std::to_string(size.w) + "x" + std::to_string(size.h) + " record " +
                                  std::to_string(r) + " t " + std::to_string(a.t));
        }
      }
    });
  }
}

// Rows laid out otherwise, as hosts hold them: top first and walked from the
// last row up (a negative stride, MLT's frames), and padded. Each gives the
// frame of contiguous rows, row for row, and leaves the padding alone; the
// buffers are exactly as large as their rows reach.
TEST(WatermarkBlend, RowsWalkedUpwardOrPaddedGiveTheSameFrame) {
  struct Size {
    std::int32_t w, h;
  };
  const Size sizes[] = {{1, 1}, {33, 17}, {161, 91}, {2500, 4}, {1001, 60}};
  std::vector<WatermarkSettings> records(g_watermarkPresets, g_watermarkPresets + 5);
  WatermarkSettings turning = g_watermarkPresets[2];
  turning.rotationX = 3;
  records.push_back(turning);
  std::mt19937 rng(9);
  for (const Size& size : sizes) {
    const std::size_t row = 3 * static_cast<std::size_t>(size.w);
    const std::size_t rows = static_cast<std::size_t>(size.h);
    const std::size_t bytes = row * rows;
    std::vector<std::uint8_t> primary(bytes), mark(bytes);
    for (auto& v : primary) v = static_cast<std::uint8_t>(rng());
    for (auto& v : mark) v = static_cast<std::uint8_t>(rng());
    // Row i of a frame at `at(i)` of a buffer of `span` bytes.
    struct Layout {
      const char* name;
      std::ptrdiff_t stride;
      std::size_t span;
      std::size_t first;  // where row 0 starts
    };
    const std::size_t pad = row + 29;
    const Layout layouts[] = {
        {"top first", -static_cast<std::ptrdiff_t>(row), bytes, bytes - row},
        {"padded", static_cast<std::ptrdiff_t>(pad), pad * (rows - 1) + row, 0},
    };
    OnEveryPath([&] {
      for (const WatermarkSettings& record : records) {
        for (double t : {0.0, 0.3, 0.62, 1.0}) {
          const watermark::Animation a = watermark::Animate(record, static_cast<float>(t * 3.0), 3.0f);
          std::vector<std::uint8_t> flat(bytes, 1);
          watermark::Composite(primary.data(), mark.data(), flat.data(), bytes, size.w, size.h, a);
          for (const Layout& l : layouts) {
            SCOPED_TRACE(::testing::Message() << size.w << "x" << size.h << " " << l.name << " t " << t);
            const auto place = [&](const std::vector<std::uint8_t>& frame) {
              std::vector<std::uint8_t> laid(l.span, 0xEE);
              for (std::size_t i = 0; i < rows; ++i) {
                std::memcpy(laid.data() + l.first + static_cast<std::ptrdiff_t>(i) * l.stride,
                            frame.data() + i * row, row);
              }
              return laid;
            };
            const std::vector<std::uint8_t> p = place(primary), m = place(mark);
            for (int plain = 0; plain < 2; ++plain) {
              std::vector<std::uint8_t> out(l.span, 0xEE);
              (plain ? watermark::reference::Composite : watermark::Composite)(
                  p.data() + l.first, m.data() + l.first, out.data() + l.first, bytes, size.w,
                  size.h, a, l.stride);
              ASSERT_TRUE(out == place(flat)) << (plain ? "the formula" : "the fast path");
            }
          }
        }
      }
    });
  }
}

// Mirrored at full size, the first pixel of the last output row is the
// last pixel of the source frame: the sampling reads up to the frame's very
// last byte, and no further.
TEST(WatermarkBlend, MirroredAtFullSizeReachesTheLastSourceByte) {
  struct Case {
    std::int32_t w, h;
    double cosX, cosY, alpha;
  };
  const Case cases[] = {{64, 8, -1.0, 1.0, 0.3},   {100, 3, -1.0, -1.0, 0.25},
                        {22, 2, -1.0, 1.0, 1.0 / 3.0}, {2700, 2, -1.0, 1.0, 0.7},
                        {5, 1, -1.0, 1.0, 0.3}};
  std::mt19937 rng(11);
  OnEveryPath([&] {
    for (const Case& c : cases) {
      const std::size_t n = 3 * static_cast<std::size_t>(c.w) * c.h;
      // Exactly the frame, so that a read past it is one past the buffer.
      std::vector<std::uint8_t> primary(n), mark(n);
      for (auto& v : primary) v = static_cast<std::uint8_t>(rng());
      for (auto& v : mark) v = static_cast<std::uint8_t>(rng());
      watermark::Animation a;
      a.alpha = c.alpha;
      a.keep = 1.0 - c.alpha;
      a.scale = 1.0;
      a.cosX = c.cosX;
      a.cosY = c.cosY;
      ExpectSameAsFormula(primary, mark, n, c.w, c.h, a,
                          std::to_string(c.w) + "x" + std::to_string(c.h));
    }
  });
}

}  // namespace
}  // namespace dravik
