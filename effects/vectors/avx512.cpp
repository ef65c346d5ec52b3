// The AVX-512 level: compiled for AVX-512 F, BW, VL and VBMI. Where 512
// bits pay, its own entries; the AVX2 table's elsewhere. Byte maps are
// looked up in their 256-entry tables with two-register byte permutes, so
// any map (not only a line) runs at full width, and the stores are
// aligned to the output, which the wide stores need to run at the speed of
// memory.
#include "simd_avx512.h"

#include <cstring>
#include <type_traits>

#include "impl_blend.h"
#include "impl_bytes.h"
#include "impl_samples.h"
#include "tables.h"

namespace dravik::vectors {

namespace {

constexpr std::size_t kW = V512::kBytes;

constexpr std::uint64_t MaskOf(std::size_t bytes) {
  return bytes >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bytes) - 1;
}

// Calls block(at, mask, full) over [0, n) in blocks of 64 bytes: a head up
// to the output's 64-byte alignment, whole aligned blocks (full is
// std::true_type), and a tail; the head and the tail touch only the bytes
// of their mask. Blocks do not overlap, so the output may be an input.
template <class F>
void OverAlignedBlocks(const std::uint8_t* out, std::size_t n, F block) {
  std::size_t i = (kW - (reinterpret_cast<std::uintptr_t>(out) & (kW - 1))) & (kW - 1);
  if (i > n) i = n;
  if (i != 0) block(std::size_t{0}, MaskOf(i), std::false_type{});
  for (; i + kW <= n; i += kW) block(i, ~std::uint64_t{0}, std::true_type{});
  if (i < n) block(i, MaskOf(n - i), std::false_type{});
}

template <class Full>
__m512i LoadBlock(const std::uint8_t* p, std::uint64_t mask, Full) {
  if constexpr (Full::value) return V512::Load(p);
  else return V512::LoadMasked(p, mask);
}

// Whole blocks are aligned; with Stream they go past the cache (the
// caller fences).
template <bool Stream = false, class Full>
void StoreBlock(std::uint8_t* p, __m512i v, std::uint64_t mask, Full) {
  if constexpr (Full::value && Stream) V512::StoreStream(p, v);
  else if constexpr (Full::value) V512::StoreAligned(p, v);
  else V512::StoreMasked(p, v, mask);
}

// ---- the cross fade's blend on its line

std::size_t BlendLineAligned(std::int16_t k16, std::int16_t c16, const std::uint8_t* a,
                             const std::uint8_t* b, std::uint8_t* out, std::size_t n) {
  const __m512i k = V512::Set16(k16);
  const __m512i c = V512::Set16(c16);
  OverAlignedBlocks(out, n, [&](std::size_t at, std::uint64_t mask, auto full) {
    __m512i even, odd;
    BlendLanes<V512>(LoadBlock(a + at, mask, full), LoadBlock(b + at, mask, full), k, c, &even,
                     &odd);
    StoreBlock(out + at, Or(even, Shl16<8>(odd)), mask, full);
  });
  return n;
}

// ---- byte tables

struct Table {
  __m512i part[4];  // entries 0..63, 64..127, 128..191, 192..255

  explicit Table(const std::uint8_t* entries) {
    for (int i = 0; i < 4; ++i) part[i] = V512::Load(entries + 64 * i);
  }
  // table[x] for each byte: the low seven bits pick within a half, the top
  // bit the half.
  __m512i Look(__m512i x) const {
    const __m512i lo = _mm512_permutex2var_epi8(part[0], x, part[1]);
    const __m512i hi = _mm512_permutex2var_epi8(part[2], x, part[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), lo, hi);
  }
  // The same table for every channel, whatever the pixel phase.
  __m512i Look(__m512i x, std::size_t) const { return Look(x); }
};

bool SameTables(const std::uint8_t (*tables)[256]) {
  return std::memcmp(tables[0], tables[1], 256) == 0 && std::memcmp(tables[0], tables[2], 256) == 0;
}

// The lanes of each channel of whole pixels in a block at offset `at`:
// channel c holds the lanes j with (at + j) % 3 == c.
struct ChannelLanes {
  ChannelLanes() {
    for (int phase = 0; phase < 3; ++phase) {
      for (int c = 0; c < 3; ++c) {
        std::uint64_t m = 0;
        for (int j = 0; j < 64; ++j) {
          if ((phase + j) % 3 == c) m |= std::uint64_t{1} << j;
        }
        lanes[phase][c] = m;
      }
    }
  }
  std::uint64_t lanes[3][3];
};

struct PixelTables {
  explicit PixelTables(const std::uint8_t (*tables)[256]) : t{Table(tables[0]), Table(tables[1]),
                                                              Table(tables[2])} {}
  __m512i Look(__m512i x, std::size_t at) const {
    const std::uint64_t* m = channels.lanes[at % 3];
    __m512i r = t[0].Look(x);
    r = _mm512_mask_blend_epi8(m[1], r, t[1].Look(x));
    return _mm512_mask_blend_epi8(m[2], r, t[2].Look(x));
  }
  Table t[3];
  ChannelLanes channels;
};

template <bool Stream>
void MapTables(const std::uint8_t (*tables)[256], int count, const std::uint8_t* in,
               std::uint8_t* out, std::size_t n) {
  if (count != 3 || SameTables(tables)) {
    const Table t(tables[0]);
    OverAlignedBlocks(out, n, [&](std::size_t at, std::uint64_t mask, auto full) {
      StoreBlock<Stream>(out + at, t.Look(LoadBlock(in + at, mask, full)), mask, full);
    });
  } else {
    const PixelTables t(tables);
    OverAlignedBlocks(out, n, [&](std::size_t at, std::uint64_t mask, auto full) {
      StoreBlock<Stream>(out + at, t.Look(LoadBlock(in + at, mask, full), at), mask, full);
    });
  }
  if constexpr (Stream) _mm_sfence();
}

// The blend's bytes go straight through the pixel tables before they are
// stored, so the output is written once.
template <bool Stream, class T>
void BlendThroughTablesWith(std::int16_t k16, std::int16_t c16, const T& t, const std::uint8_t* a,
                            const std::uint8_t* b, std::uint8_t* out, std::size_t n) {
  const __m512i k = V512::Set16(k16);
  const __m512i c = V512::Set16(c16);
  const std::size_t whole = n - n % 3;
  OverAlignedBlocks(out, n, [&](std::size_t at, std::uint64_t mask, auto full) {
    __m512i even, odd;
    BlendLanes<V512>(LoadBlock(a + at, mask, full), LoadBlock(b + at, mask, full), k, c, &even,
                     &odd);
    const __m512i blended = Or(even, Shl16<8>(odd));
    __m512i pulled = t.Look(blended, at);
    if (at + kW > whole) {  // the bytes of a last partial pixel stay blended
      const std::uint64_t inWhole = whole > at ? MaskOf(whole - at) : 0;
      pulled = _mm512_mask_blend_epi8(inWhole, blended, pulled);
    }
    StoreBlock<Stream>(out + at, pulled, mask, full);
  });
  if constexpr (Stream) _mm_sfence();
}

template <bool Stream>
void BlendThroughTables(std::int16_t k16, std::int16_t c16, const std::uint8_t (*tables)[256],
                        const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                        std::size_t n) {
  // A grey colour (black and white among them) pulls every channel alike:
  // one table then does, a third of the permutes of three.
  if (SameTables(tables)) {
    BlendThroughTablesWith<Stream>(k16, c16, Table(tables[0]), a, b, out, n);
  } else {
    BlendThroughTablesWith<Stream>(k16, c16, PixelTables(tables), a, b, out, n);
  }
}

// ---- the watermark's gathering blend

// Lanes [64 / parts x i, 64 / parts x (i + 1)) of a block split in `parts`.
constexpr std::uint64_t WindowLanes(int parts, int i) {
  return parts == 1 ? ~std::uint64_t{0} : ((std::uint64_t{1} << (64 / parts)) - 1) << (64 / parts * i);
}

template <class K, int Windows>
void GatherBlendIn(const GatherRow& row, const BlendWeights& w) {
  const K kernel(w);
  // The row's fields in locals: the blocks' stores could alias the record
  // for all the compiler knows, which would reload them every block.
  const std::uint8_t* const primary = row.primary;
  const std::uint8_t* const src = row.src;
  const std::uint8_t* const next = row.next;
  const std::uint8_t* const srcEnd = row.srcEnd;
  std::uint8_t* const out = row.out;
  const std::size_t bytes = row.bytes;
  const std::int32_t* const allBases = row.bases;
  const std::uint8_t(*const indices)[kGatherBlockBytes] = row.index;
  const std::size_t blocks = bytes / kGatherBlockBytes;
  // The bytes of a window, 128 of the source from its base, placed by the
  // block's index; near the end of the frame only the bytes inside it are
  // read.
  const auto window = [=](std::int32_t base, __m512i index) {
    const std::uint8_t* at = src + base;
    __builtin_prefetch(next + base);
    __builtin_prefetch(next + base + 64);
    if (srcEnd - at >= 128) {
      return _mm512_permutex2var_epi8(V512::Load(at), index, V512::Load(at + 64));
    }
    const std::size_t avail = static_cast<std::size_t>(srcEnd - at);
    const __m512i lo = V512::LoadMasked(at, MaskOf(avail));
    const __m512i hi = V512::LoadMasked(at + 64, avail > 64 ? MaskOf(avail - 64) : 0);
    return _mm512_permutex2var_epi8(lo, index, hi);
  };
  const auto gathered = [=](std::size_t q) {
    const __m512i index = V512::Load(indices[q]);
    const std::int32_t* bases = allBases + Windows * q;
    __m512i v = window(bases[0], index);
    for (int i = 1; i < Windows; ++i) {
      v = _mm512_mask_blend_epi8(WindowLanes(Windows, i), v, window(bases[i], index));
    }
    return v;
  };
  for (std::size_t q = 0; q < blocks; ++q) {
    kernel.Block(V512::Load(primary + kW * q), gathered(q), out + kW * q, w);
  }
  const std::size_t rest = bytes - kW * blocks;
  if (rest != 0) {
    std::uint8_t block[kW];
    const std::uint64_t mask = MaskOf(rest);
    kernel.Block(V512::LoadMasked(primary + kW * blocks, mask), gathered(blocks), block, w);
    V512::StoreMasked(out + kW * blocks, V512::Load(block), mask);
  }
}

template <class K>
void GatherBlend(const GatherRow& r, const BlendWeights& w) {
  static_assert(kGatherMaxWindows == 4);
  switch (r.windows) {
    case 1: return GatherBlendIn<K, 1>(r, w);
    case 2: return GatherBlendIn<K, 2>(r, w);
    default: return GatherBlendIn<K, 4>(r, w);
  }
}

LevelOps MakeOps() {
  LevelOps ops = kAvx2Ops;
  ops.shared.mapTables = MapTables<false>;
  ops.shared.copyStream = CopyBytesOf<V512, true>;
  ops.shared.mapBytesStream = MapBytes<V512, true>;
  ops.shared.mapTablesStream = MapTables<true>;
  ops.shared.streamFrom = kAvx512StreamFrom;
  ops.crossfade.blendLineStream = BlendLine<V512, true>;
  ops.crossfade.blendThroughTablesStream = BlendThroughTables<true>;
  ops.shared.mapBytes = MapBytes<V512>;
  ops.crossfade.blendLine = BlendLineAligned;
  ops.crossfade.blendProduct = BlendProduct<V512>;
  ops.crossfade.blendThroughTables = BlendThroughTables<false>;
  ops.shared.mixExact[0] = MixExact<V512, false>;
  ops.shared.mixExact[1] = MixExact<V512, true>;
  ops.shared.scaleExact[0] = ScaleExact<V512, false>;
  ops.shared.scaleExact[1] = ScaleExact<V512, true>;
  ops.watermark.blend15 = Blend15Fn<V512>;
  ops.watermark.blend30[0] = Blend30Fn<V512, false>;
  ops.watermark.blend30[1] = Blend30Fn<V512, true>;
  ops.watermark.blend64 = Blend64Fn<V512>;
  ops.watermark.blendStep[0][0] = BlendStepFn<V512, false, false>;
  ops.watermark.blendStep[0][1] = BlendStepFn<V512, false, true>;
  ops.watermark.blendStep[1][0] = BlendStepFn<V512, true, false>;
  ops.watermark.blendStep[1][1] = BlendStepFn<V512, true, true>;
  ops.watermark.gatherBlend[kBlend15] = GatherBlend<Blend15K<V512>>;
  ops.watermark.gatherBlend[kBlend30] = GatherBlend<Blend30K<V512, false>>;
  ops.watermark.gatherBlend[kBlend30Wrap] = GatherBlend<Blend30K<V512, true>>;
  ops.watermark.gatherBlend[kBlend64] = GatherBlend<Blend64K<V512>>;
  ops.watermark.gatherBlend[kBlendStep + 0] = GatherBlend<BlendStepK<V512, false, false>>;
  ops.watermark.gatherBlend[kBlendStep + 1] = GatherBlend<BlendStepK<V512, true, false>>;
  ops.watermark.gatherBlend[kBlendStep + 2] = GatherBlend<BlendStepK<V512, false, true>>;
  ops.watermark.gatherBlend[kBlendStep + 3] = GatherBlend<BlendStepK<V512, true, true>>;
  return ops;
}

}  // namespace

const LevelOps& Avx512Ops() {
  static const LevelOps ops = MakeOps();
  return ops;
}

}  // namespace dravik::vectors
