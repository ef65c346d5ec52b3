// The fast pattern kernels against the plain per-pixel rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "vector_levels.h"
#include "wipe/kernels.h"

namespace dravik::wipe {
namespace {

// Compares the frames RunPattern writes, across vector levels, byte for byte with those of
// reference::RunPattern, then covers upward strides, calls that must write nothing and the audio
// mix. Buffers holds two random sources and two padded outputs, ProgressValues supplies progress
// points where rounding could split the two implementations, and ExpectSameAsReference runs both
// over them. Outputs start out filled with a marker byte, so skipped pixels and stray writes show
// up in the comparison.
constexpr std::uint8_t kUnwritten = 0xEE;
constexpr std::size_t kGuard = 48;  // bytes past the frame that must stay untouched

struct Buffers {
  Buffers(std::int32_t w, std::int32_t h, unsigned seed)
      : width(w), height(h), bytes(static_cast<std::size_t>(3) * w * h), a(bytes), b(bytes),
        fast(bytes + kGuard, kUnwritten), plain(bytes + kGuard, kUnwritten) {
    std::mt19937 rng(seed);
    for (auto& v : a) v = static_cast<std::uint8_t>(rng());
    // B differs from A in every byte, so each output pixel shows its source.
    for (std::size_t i = 0; i < bytes; ++i) b[i] = static_cast<std::uint8_t>(a[i] ^ (1 + rng() % 255));
  }
  Frames For(std::vector<std::uint8_t>& out) { return {a.data(), b.data(), out.data(), width, height}; }

  // Initialisation follows this order: bytes has to stay ahead of the vectors, whose sizes are
  // taken from it.
  std::int32_t width, height;
  std::size_t bytes;
  std::vector<std::uint8_t> a, b, fast, plain;
};

// Progress values that put thresholds exactly on a column, row or cell
// edge, plus the ends and values just off them.
std::vector<float> ProgressValues(std::int32_t w, std::int32_t h) {
  // 0.699999988f tests truncation: times 40 it is 27.9999995, which must give a fill of 27, while
  // a product rounded to float would be 28.
  std::vector<float> ps = {0.0f, 1e-7f, 0.01f, 0.1f, 0.25f, 0.3f, 1.0f / 3, 0.4f, 0.5f, 0.6f,
                           0.699999988f, 0.75f, 0.9f, 0.99f, 1.0f,
                           std::nextafter(0.5f, 0.0f), std::nextafter(0.5f, 1.0f),
                           std::nextafter(1.0f, 0.0f)};
  for (std::int32_t k = 0; k <= 40; ++k) ps.push_back(static_cast<float>(k) / 40);
  for (std::int32_t n : {w, h}) {
    // k / n aims at the edge of column or row k: with n = 5, k = 2 gives 0.4. Both sides must be
    // at least 1, or this divides by zero.
    for (std::int32_t k = 0; k <= n && k <= 64; ++k) ps.push_back(static_cast<float>(k) / n);
  }
  return ps;
}

void ExpectSameAsReference(std::int32_t code, std::int32_t w, std::int32_t h) {
  // The seed depends only on the arguments, so a failing case repeats with the same pixels: code 1
  // at 2x3 uses 1017.
  Buffers buf(w, h, static_cast<unsigned>(code * 1000 + w * 7 + h));
  for (float p : ProgressValues(w, h)) {
    std::fill(buf.fast.begin(), buf.fast.end(), kUnwritten);
    std::fill(buf.plain.begin(), buf.plain.end(), kUnwritten);
    ASSERT_TRUE(RunPattern(code, buf.For(buf.fast), p));
    ASSERT_TRUE(reference::RunPattern(code, buf.For(buf.plain), p));
    // Compares the guard bytes too, so a write past the frame by just one implementation fails
    // here.
    ASSERT_EQ(buf.fast, buf.plain) << "code " << code << ", " << w << "x" << h << ", p " << p;
    // Equality alone would accept two implementations that are wrong in the same way. Here each
    // pixel must be a whole copy from A or B at the same position, which also rules out mixed
    // channels.
    for (std::size_t px = 0; px < buf.bytes; px += 3) {
      const bool fromA = std::equal(&buf.fast[px], &buf.fast[px] + 3, &buf.a[px]);
      const bool fromB = std::equal(&buf.fast[px], &buf.fast[px] + 3, &buf.b[px]);
      ASSERT_TRUE(fromA || fromB) << "pixel " << px / 3 << " of code " << code << " is neither";
    }
  }
}

TEST(WipeKernels, FastPathsMatchThePerPixelRules) {
  const std::pair<std::int32_t, std::int32_t> sizes[] = {
      {1, 1}, {2, 3}, {3, 2}, {5, 4}, {4, 5}, {8, 4}, {16, 8}, {7, 1}, {1, 7},
      {41, 43}, {80, 81}, {97, 62}, {120, 121}};
  for (std::int32_t code = 1; code <= 13; ++code) {
    for (const auto& size : sizes) {
      // Plain locals rather than structured bindings, which a lambda cannot capture portably
      // before C++20.
      const std::int32_t w = size.first, h = size.second;
      testing::ForEachVectorLevel([&] { ExpectSameAsReference(code, w, h); });
    }
  }
}

// Wide rows: the dials' geometric runs, the ellipse's accumulated row
// coordinate over many rows, the cell patterns' vector path.
TEST(WipeKernels, LargeFramesMatchThePerPixelRules) {
  const std::int32_t codes[] = {kCircleFromCenter, kCircleToCenter, kClockwiseDial,
                                kCounterClockwiseDial, kCheckerboard, kVerticalBlind};
  for (std::int32_t code : codes) {
    for (const auto& size : {std::pair{1920, 1080}, std::pair{641, 479}}) {
      const std::int32_t w = size.first, h = size.second;
      Buffers buf(w, h, 3);
      for (float p : {0.0f, 0.13f, 0.5f, 0.699999988f, 0.875f, 1.0f}) {
        reference::RunPattern(code, buf.For(buf.plain), p);
        testing::ForEachVectorLevel([&] {
          // One reference frame serves all levels. Without this refill, the previous level's
          // correct output would hide a kernel that skips pixels.
          std::fill(buf.fast.begin(), buf.fast.end(), kUnwritten);
          RunPattern(code, buf.For(buf.fast), p);
          ASSERT_EQ(buf.fast, buf.plain) << "code " << code << ", " << w << "x" << h << ", p " << p;
        });
      }
    }
  }
}

// Rows given top first, through a negative stride from the last row, give
// the very pixels of the same frame given bottom first, on every path.
TEST(WipeKernels, RowsWalkedUpwardGiveTheSameFrame) {
  // Reverses the row order but not the bytes within a row. It is its own inverse, so it prepares
  // the sources and also turns the result back for comparison.
  const auto flipped = [](const std::vector<std::uint8_t>& in, std::int32_t w, std::int32_t h) {
    const std::size_t row = static_cast<std::size_t>(3) * w;
    std::vector<std::uint8_t> out(in.size());
    for (std::int32_t i = 0; i < h; ++i) {
      std::copy_n(&in[i * row], row, &out[(h - 1 - i) * row]);
    }
    return out;
  };
  for (const auto& size : {std::pair{97, 62}, std::pair{41, 43}, std::pair{16, 8}}) {
    const std::int32_t w = size.first, h = size.second;
    Buffers buf(w, h, 9);
    const std::vector<std::uint8_t> topA = flipped(buf.a, w, h), topB = flipped(buf.b, w, h);
    // Offset of the last row in memory, where the walk starts. For 16x8 that is 48 * 7 = 336, and
    // steps of -48 reach offset 0 at the eighth row.
    const std::size_t last = static_cast<std::size_t>(3) * w * (h - 1);
    const std::ptrdiff_t up = -3 * static_cast<std::ptrdiff_t>(w);
    for (std::int32_t code = 1; code <= 13; ++code) {
      for (float p : {0.0f, 0.3f, 0.5f, 0.699999988f, 1.0f}) {
        reference::RunPattern(code, buf.For(buf.plain), p);
        std::vector<std::uint8_t> top(buf.bytes, kUnwritten);
        // The reference has to honour the negative stride itself before the kernels are held to
        // the same frame.
        ASSERT_TRUE(reference::RunPattern(
            code, {topA.data() + last, topB.data() + last, top.data() + last, w, h, up}, p));
        // Only the first buf.bytes of plain are compared, because top has no guard and vectors of
        // different lengths are never equal.
        ASSERT_EQ(flipped(top, w, h), std::vector<std::uint8_t>(buf.plain.begin(),
                                                                buf.plain.begin() + buf.bytes))
            << "plain rules, code " << code << ", " << w << "x" << h << ", p " << p;
        testing::ForEachVectorLevel([&] {
          std::fill(top.begin(), top.end(), kUnwritten);
          ASSERT_TRUE(RunPattern(
              code, {topA.data() + last, topB.data() + last, top.data() + last, w, h, up}, p));
          ASSERT_EQ(flipped(top, w, h), std::vector<std::uint8_t>(buf.plain.begin(),
                                                                  buf.plain.begin() + buf.bytes))
              << "code " << code << ", " << w << "x" << h << ", p " << p;
        });
      }
    }
  }
}

TEST(WipeKernels, EmptyFramesAndUnknownCodesWriteNothing) {
  // A 2x2 frame needs 12 bytes, so even a call that wrongly wrote pixels would stay inside these
  // 16.
  std::vector<std::uint8_t> out(16, kUnwritten);
  const std::uint8_t in[16] = {};
  for (std::int32_t code = 1; code <= 13; ++code) {
    for (auto [w, h] : {std::pair{0, 4}, std::pair{4, 0}}) {
      // An empty frame with a known code counts as success; false is kept for unknown codes and
      // zero cell sizes.
      EXPECT_TRUE(RunPattern(code, {in, in, out.data(), w, h}, 0.6f));
      EXPECT_TRUE(reference::RunPattern(code, {in, in, out.data(), w, h}, 0.6f));
    }
  }
  for (std::int32_t code : {0, 14, -1}) {
    EXPECT_FALSE(RunPattern(code, {in, in, out.data(), 2, 2}, 0.6f));
    EXPECT_FALSE(reference::RunPattern(code, {in, in, out.data(), 2, 2}, 0.6f));
  }
  // The cell patterns divide by the tile and the period.
  for (std::int32_t code : {kCheckerboard, kHorizontalBlind, kVerticalBlind}) {
    EXPECT_FALSE(RunPattern(code, {in, in, out.data(), 2, 2}, 0.6f, {0, 40}));
    EXPECT_FALSE(RunPattern(code, {in, in, out.data(), 2, 2}, 0.6f, {40, 0}));
  }
  // out is never refilled, so this single check covers all the calls above.
  EXPECT_EQ(out, std::vector<std::uint8_t>(16, kUnwritten));
}

// At 0.5 the first pair gives 1.5 and the second -1.5, which must become 1 and -1; rounding down
// would give -2. Equal extremes must come back unchanged, without wrapping.
TEST(WipeKernels, AudioMixTruncatesTowardZero) {
  const std::int16_t a[] = {1, -1, 32767, -32768, 100};
  const std::int16_t b[] = {2, -2, 32767, -32768, -100};
  std::int16_t out[5] = {};
  MixAudio(a, b, out, 5, 0.5f);
  EXPECT_EQ(std::vector<std::int16_t>(out, out + 5), (std::vector<std::int16_t>{1, -1, 32767, -32768, 0}));
}

}  // namespace
}  // namespace dravik::wipe
