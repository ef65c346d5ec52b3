// The AVX2 level: compiled with -mavx2. The cell phases stay 128 bits
// wide, where their byte phases fit; the other 128-bit pieces are the
// gather's single loads.
#include "simd_avx2.h"
#include "simd_sse2.h"

#include "impl_blend.h"
#include "impl_bytes.h"
#include "impl_cells.h"
#include "impl_pixels.h"
#include "impl_samples.h"
#include "tables.h"

namespace dravik::vectors {

namespace {

// The spread of a line fit at slope k, eight entries a step: for
// R(v) = base[v] - floor(v x k / 256), max R and max R - (min R + 255).
long FitSpread(const std::int32_t* base, long k, long* offset) {
  const __m256i kk = _mm256_set1_epi32(static_cast<std::int32_t>(k));
  const __m256i eight = _mm256_set1_epi32(8);
  __m256i v = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i hi = _mm256_set1_epi32(INT32_MIN);
  __m256i lo = _mm256_set1_epi32(INT32_MAX);
  for (int i = 0; i < 256; i += 8) {
    // v x k < 2^24, so the product and the shift stay exact.
    const __m256i t = _mm256_srai_epi32(_mm256_mullo_epi32(v, kk), 8);
    const __m256i r = _mm256_sub_epi32(V256::Load(base + i), t);
    hi = _mm256_max_epi32(hi, r);
    lo = _mm256_min_epi32(lo, r);
    v = _mm256_add_epi32(v, eight);
  }
  std::int32_t his[8];
  std::int32_t los[8];
  V256::Store(his, hi);
  V256::Store(los, lo);
  std::int32_t h = his[0];
  std::int32_t l = los[0];
  for (int i = 1; i < 8; ++i) {
    h = his[i] > h ? his[i] : h;
    l = los[i] < l ? los[i] : l;
  }
  *offset = h;
  return static_cast<long>(h) - (static_cast<long>(l) + 255);
}

// The formula's own double operations, four samples a vector, for the
// weights the 16-bit paths do not take: trunc(b x wb + a x wa), or with
// TwoInputs false trunc(a x wa).
template <bool TwoInputs>
std::size_t MixDoubles(const std::int16_t* a, const std::int16_t* b, std::int16_t* out,
                       std::size_t n, double wa, double wb) {
  const __m256d va = _mm256_set1_pd(wa);
  const __m256d vb = _mm256_set1_pd(wb);
  // The low 16 bits of each 32-bit result, in order.
  const __m128i low16 = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i a32 = _mm256_cvtepi16_epi32(V128::Load(a + i));
    const __m256d a0 = _mm256_cvtepi32_pd(_mm256_castsi256_si128(a32));
    const __m256d a1 = _mm256_cvtepi32_pd(_mm256_extracti128_si256(a32, 1));
    __m256d s0 = _mm256_mul_pd(a0, va);
    __m256d s1 = _mm256_mul_pd(a1, va);
    if constexpr (TwoInputs) {
      const __m256i b32 = _mm256_cvtepi16_epi32(V128::Load(b + i));
      const __m256d b0 = _mm256_cvtepi32_pd(_mm256_castsi256_si128(b32));
      const __m256d b1 = _mm256_cvtepi32_pd(_mm256_extracti128_si256(b32, 1));
      s0 = _mm256_add_pd(_mm256_mul_pd(b0, vb), s0);
      s1 = _mm256_add_pd(_mm256_mul_pd(b1, vb), s1);
    }
    // cvttpd2dq gives INT32_MIN for a NaN or an overflow, as TruncToInt32.
    const __m128i r0 = _mm256_cvttpd_epi32(s0);
    const __m128i r1 = _mm256_cvttpd_epi32(s1);
    V128::Store(out + i, _mm_unpacklo_epi64(_mm_shuffle_epi8(r0, low16), _mm_shuffle_epi8(r1, low16)));
  }
  return i;
}

std::size_t ScaleDoubles(const std::int16_t* a, std::int16_t* out, std::size_t n, double w) {
  return MixDoubles<false>(a, nullptr, out, n, w, 0.0);
}

// One load and one byte shuffle per group of pixels. Each store writes 16
// bytes of which the group's pixels come first; the next group's store
// overwrites the rest, and the run has 16 bytes of slack for the last.
// At HD sizes this loop waits on the source rows' memory, not on its
// shuffles: 32-byte groups (a lane swap, two shuffles and a blend, about
// half as many groups) took the same share of the frame step, and
// prefetching the row two ahead, or into L2, or the primary's rows, or
// streaming the background stores past the cache gained nothing or lost.
void Gather(const std::uint8_t* src, const std::uint8_t* next, const std::int8_t (*masks)[16],
            const std::int32_t* bases, const std::int32_t* dsts, std::int32_t groups,
            std::uint8_t* run) {
  for (std::int32_t g = 0; g < groups; ++g) {
    __builtin_prefetch(next + bases[g]);
    const __m128i bytes = V128::Load(src + bases[g]);
    V128::Store(run + dsts[g], _mm_shuffle_epi8(bytes, V128::LoadAligned(masks[g])));
  }
}

}  // namespace

extern const LevelOps kAvx2Ops = {
    .shared = {
        .mapBytes = MapBytes<V256>,
        .fitSpread = FitSpread,
        .mapTables = nullptr,
        .copy = CopyBytesOf<V256>,
        .mixExact = {MixExact<V256, false>, MixExact<V256, true>},
        .mixDoubles = MixDoubles<true>,
        .scaleExact = {ScaleExact<V256, false>, ScaleExact<V256, true>},
        .scaleDoubles = ScaleDoubles,
        .dropAlpha = DropAlphaOf<V256>,
        .addAlpha = AddAlphaOf<V256>,
        .streamFrom = kAvx2StreamFrom,
        .copyStream = CopyBytesOf<V256, true>,
        .mapBytesStream = MapBytes<V256, true>,
        .mapTablesStream = nullptr,
    },
    .crossfade = {
        .blendLine = BlendLine<V256>,
        .blendProduct = BlendProduct<V256>,
        .blendThroughTables = nullptr,
        .blendThroughColour = BlendThroughColour<V256>,
        .blendLineStream = BlendLine<V256, true>,
        .blendThroughTablesStream = nullptr,
    },
    .wipe = {
        .cellPhases = CellPhases<V128>,
        .cellMasked = CellMasked<V256>,
    },
    .watermark = {
        .blend15 = Blend15Fn<V256>,
        .blend30 = {Blend30Fn<V256, false>, Blend30Fn<V256, true>},
        .blend64 = Blend64Fn<V256>,
        .blendStep = {{BlendStepFn<V256, false, false>, BlendStepFn<V256, false, true>},
                      {BlendStepFn<V256, true, false>, BlendStepFn<V256, true, true>}},
        .gather = Gather,
        .gatherBlend = {},
    },
};

}  // namespace dravik::vectors
