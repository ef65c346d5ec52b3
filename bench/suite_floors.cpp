// The floors: the least traffic a case must move, streamed, so that a
// case's time over its floor is what its own work costs beyond moving its
// bytes. Each runs on the case's own frames, in alternation with it.
//
//   Memcpy/1in      one memcpy of A into the output (one-input cases)
//   Floor/2in       reads A and B whole, writes the output
//   Floor/Lines/<Family>/<Case>
//       reads only the cache lines of A and of B that the case's output
//       takes pixels from, writes every output line (the wipes: each output
//       pixel comes from A or from B, and a run of pixels shorter than a
//       line still costs the whole line)
#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "bands/bands.h"
#include "suite_support.h"

namespace dravik::bench::suite {
namespace {

// Which sources an output line takes pixels from.
enum LineSource : std::uint8_t { kFromA = 1, kFromB = 2, kFromBoth = 3 };

// How a floor moves its bytes. The floor of a case is the fastest of the
// three at its size on this machine, measured in the run (FloorStepsOf):
//   plain         16-byte moves (the compiler's, through memcpy) and the C
//                 library's memcpy for long runs
//   widest        the widest vector loads and stores the processor has
//   non-temporal  the widest loads and stores that bypass the cache
enum Mover { kPlain, kWidest, kStream, kMovers };
const char* const kMoverNames[kMovers] = {"plain", "widest vector", "non-temporal"};

typedef std::uint8_t V16 __attribute__((vector_size(16)));

inline V16 Load(const std::uint8_t* p) {
  V16 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void Store(std::uint8_t* p, V16 v) { std::memcpy(p, &v, sizeof v); }

// One 64-byte line: out = a | b (both sources read), or out = a.
template <Mover M>
struct Line;

template <>
struct Line<kPlain> {
  static void Both(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b) {
    for (std::size_t j = 0; j < kLine; j += sizeof(V16)) Store(out + j, Load(a + j) | Load(b + j));
  }
  static void One(std::uint8_t* out, const std::uint8_t* a) {
    for (std::size_t j = 0; j < kLine; j += sizeof(V16)) Store(out + j, Load(a + j));
  }
  static void Run(std::uint8_t* out, const std::uint8_t* a, std::size_t n) { std::memcpy(out, a, n); }
  static void Done() {}
};

#if defined(__x86_64__) || defined(__i386__)
// The buffers are line-aligned, so every line store is aligned.
#define DRAVIK_FLOOR_WIDE __attribute__((target("avx512f")))
#define DRAVIK_FLOOR_AVX2 __attribute__((target("avx2")))
bool HasAvx512() { return __builtin_cpu_supports("avx512f"); }

template <>
struct Line<kWidest> {
  DRAVIK_FLOOR_WIDE static void Both512(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b) {
    _mm512_store_si512(out, _mm512_or_si512(_mm512_load_si512(a), _mm512_load_si512(b)));
  }
  DRAVIK_FLOOR_AVX2 static void Both256(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b) {
    for (int j = 0; j < 64; j += 32) {
      _mm256_store_si256(reinterpret_cast<__m256i*>(out + j),
                         _mm256_or_si256(_mm256_load_si256(reinterpret_cast<const __m256i*>(a + j)),
                                         _mm256_load_si256(reinterpret_cast<const __m256i*>(b + j))));
    }
  }
  DRAVIK_FLOOR_WIDE static void One512(std::uint8_t* out, const std::uint8_t* a) {
    _mm512_store_si512(out, _mm512_load_si512(a));
  }
  DRAVIK_FLOOR_AVX2 static void One256(std::uint8_t* out, const std::uint8_t* a) {
    for (int j = 0; j < 64; j += 32) {
      _mm256_store_si256(reinterpret_cast<__m256i*>(out + j),
                         _mm256_load_si256(reinterpret_cast<const __m256i*>(a + j)));
    }
  }
  static void Both(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b) {
    static const bool wide = HasAvx512();
    wide ? Both512(out, a, b) : Both256(out, a, b);
  }
  static void One(std::uint8_t* out, const std::uint8_t* a) {
    static const bool wide = HasAvx512();
    wide ? One512(out, a) : One256(out, a);
  }
  static void Run(std::uint8_t* out, const std::uint8_t* a, std::size_t n) {
    for (std::size_t i = 0; i < n; i += kLine) One(out + i, a + i);
  }
  static void Done() {}
};

template <>
struct Line<kStream> {
  DRAVIK_FLOOR_WIDE static void Both512(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b) {
    _mm512_stream_si512(reinterpret_cast<__m512i*>(out),
                        _mm512_or_si512(_mm512_load_si512(a), _mm512_load_si512(b)));
  }
  DRAVIK_FLOOR_AVX2 static void Both256(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b) {
    for (int j = 0; j < 64; j += 32) {
      _mm256_stream_si256(reinterpret_cast<__m256i*>(out + j),
                          _mm256_or_si256(_mm256_load_si256(reinterpret_cast<const __m256i*>(a + j)),
                                          _mm256_load_si256(reinterpret_cast<const __m256i*>(b + j))));
    }
  }
  DRAVIK_FLOOR_WIDE static void One512(std::uint8_t* out, const std::uint8_t* a) {
    _mm512_stream_si512(reinterpret_cast<__m512i*>(out), _mm512_load_si512(a));
  }
  DRAVIK_FLOOR_AVX2 static void One256(std::uint8_t* out, const std::uint8_t* a) {
    for (int j = 0; j < 64; j += 32) {
      _mm256_stream_si256(reinterpret_cast<__m256i*>(out + j),
                          _mm256_load_si256(reinterpret_cast<const __m256i*>(a + j)));
    }
  }
  static void Both(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b) {
    static const bool wide = HasAvx512();
    wide ? Both512(out, a, b) : Both256(out, a, b);
  }
  static void One(std::uint8_t* out, const std::uint8_t* a) {
    static const bool wide = HasAvx512();
    wide ? One512(out, a) : One256(out, a);
  }
  static void Run(std::uint8_t* out, const std::uint8_t* a, std::size_t n) {
    for (std::size_t i = 0; i < n; i += kLine) One(out + i, a + i);
  }
  // The stores are weakly ordered: fenced before anyone reads the output.
  static void Done() { _mm_sfence(); }
};
bool HasVectorFloors() { return __builtin_cpu_supports("avx2"); }
#else
bool HasVectorFloors() { return false; }
template <> struct Line<kWidest> : Line<kPlain> {};
template <> struct Line<kStream> : Line<kPlain> {};
#endif

template <Mover M>
void Both(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::size_t lines) {
  for (std::size_t i = 0; i < lines * kLine; i += kLine) Line<M>::Both(out + i, a + i, b + i);
  Line<M>::Done();
}

template <Mover M>
void Copy(const std::uint8_t* a, std::uint8_t* out, std::size_t bytes) {
  // The C library's copy is the plain floor of one input; the vector
  // movers take whole lines and the bytes of the last part line by memcpy.
  if constexpr (M == kPlain) {
    std::memcpy(out, a, bytes);
  } else {
    const std::size_t whole = bytes / kLine * kLine;
    Line<M>::Run(out, a, whole);
    Line<M>::Done();
    std::memcpy(out + whole, a + whole, bytes - whole);
  }
}

// Lines that take pixels from the same sources, one after another.
struct Run {
  std::size_t first, count;
  std::uint8_t source;
};

// Below this many lines a run is moved by the loop, above it by the run
// copy, whichever is quicker at that length.
constexpr std::size_t kMemcpyLines = 16;

template <Mover M>
void Lines(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, const std::vector<Run>& runs) {
  for (const Run& r : runs) {
    const std::size_t begin = r.first * kLine, end = (r.first + r.count) * kLine;
    if (r.source == kFromBoth) {
      for (std::size_t i = begin; i < end; i += kLine) Line<M>::Both(out + i, a + i, b + i);
      continue;
    }
    const std::uint8_t* src = r.source == kFromA ? a : b;
    if (r.count >= kMemcpyLines) {
      Line<M>::Run(out + begin, src + begin, end - begin);
    } else {
      for (std::size_t i = begin; i < end; i += kLine) Line<M>::One(out + i, src + i);
    }
  }
  Line<M>::Done();
}

std::size_t LinesOf(FrameSize s) {
  return (static_cast<std::size_t>(s.width) * s.height * 3 + kLine - 1) / kLine;
}

// The source of every output line of `c` on frames of size `s`, from the
// case's plain path run on an A of zero bytes and a B of 0xFF bytes (the
// cases with this floor copy whole pixels from one or the other).
struct LineMap {
  std::vector<std::uint8_t> source;
  std::vector<Run> runs;
  std::size_t linesA = 0, linesB = 0;
};

const LineMap* MapOf(const FrameCase& c, FrameSize s) {
  static std::mutex lock;
  static std::map<std::tuple<std::string, int, int>, std::unique_ptr<LineMap>> maps;
  std::lock_guard<std::mutex> guard(lock);
  auto& slot = maps[{c.family + "/" + c.name, s.width, s.height}];
  if (slot) return slot.get();
  const std::size_t lines = LinesOf(s);
  Bytes a(lines * kLine, 0x00), b(lines * kLine, 0xFF), out(lines * kLine, 0x80);
  c.reference(a.data(), b.data(), out.data(), s);
  const std::size_t n = static_cast<std::size_t>(s.width) * s.height * 3;
  auto map = std::make_unique<LineMap>();
  map->source.assign(lines, 0);
  for (std::size_t i = 0; i < n; ++i) {
    if (out[i] == 0x00) {
      map->source[i / kLine] |= kFromA;
    } else if (out[i] == 0xFF) {
      map->source[i / kLine] |= kFromB;
    } else {
      return nullptr;  // not a pick of whole pixels: this floor does not apply
    }
  }
  for (std::size_t k = 0; k < lines; ++k) {
    if (map->runs.empty() || map->runs.back().source != map->source[k]) {
      map->runs.push_back({k, 0, map->source[k]});
    }
    ++map->runs.back().count;
  }
  for (std::uint8_t v : map->source) {
    map->linesA += (v & kFromA) != 0;
    map->linesB += (v & kFromB) != 0;
  }
  slot = std::move(map);
  return slot.get();
}

}  // namespace

namespace {

template <Mover M>
FloorStep FloorStepWith(const FrameCase& c, FrameSize s) {
  const std::size_t n = static_cast<std::size_t>(s.width) * s.height * 3;
  const std::string floor = FloorOf(c);
  const std::string name = kMoverNames[M];
  if (floor == "Memcpy/1in") {
    return {[n](const std::uint8_t* a, const std::uint8_t*, std::uint8_t* out, FrameSize) {
              Copy<M>(a, out, n);
            },
            2, name};
  }
  // The streams move whole lines.
  if (n % kLine != 0) return {};
  if (floor == "Floor/2in") {
    return {[n](const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, FrameSize) {
              Both<M>(a, b, out, n / kLine);
            },
            3, name};
  }
  if (floor.rfind("Floor/Lines/", 0) == 0) {
    const LineMap* map = MapOf(c, s);
    if (map == nullptr) return {};
    const double total = static_cast<double>(map->source.size());
    return {[map](const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, FrameSize) {
              Lines<M>(a, b, out, map->runs);
            },
            (static_cast<double>(map->linesA + map->linesB) + total) / total, name};
  }
  return {};
}

}  // namespace

std::vector<FloorStep> FloorStepsOf(const FrameCase& c, FrameSize s) {
  std::vector<FloorStep> steps{FloorStepWith<kPlain>(c, s)};
  if (!steps[0].run) return {};
  if (HasVectorFloors()) {
    steps.push_back(FloorStepWith<kWidest>(c, s));
    steps.push_back(FloorStepWith<kStream>(c, s));
  }
  return steps;
}

FloorStep CeilingStepOf(const FrameCase& c, FrameSize s, int mover) {
  // A byte range of whole lines per band: every band starts at a line.
  const std::size_t n = static_cast<std::size_t>(s.width) * s.height * 3;
  const bool both = FloorOf(c) == "Floor/2in";
  const auto range = [n](auto body) {
    const std::size_t lines = (n + kLine - 1) / kLine;
    bands::ForBands(lines, bands::MinUnits(kLine), [&](std::size_t begin, std::size_t end) {
      body(begin * kLine, std::min(end * kLine, n));
    });
  };
  FrameRun run;
  switch (mover) {
#define DRAVIK_CEILING(M)                                                                       \
  case M:                                                                                       \
    run = [=](const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, FrameSize) {     \
      range([&](std::size_t from, std::size_t to) {                                             \
        if (both && (to - from) % kLine == 0) {                                                 \
          Both<M>(a + from, b + from, out + from, (to - from) / kLine);                         \
        } else {                                                                                \
          Copy<M>(a + from, out + from, to - from);                                             \
        }                                                                                       \
      });                                                                                       \
    };                                                                                          \
    break;
    DRAVIK_CEILING(kPlain)
    DRAVIK_CEILING(kWidest)
    DRAVIK_CEILING(kStream)
#undef DRAVIK_CEILING
    default:
      return {};
  }
  return {run, both ? 3.0 : 2.0, kMoverNames[mover]};
}

int FloorMovers() { return HasVectorFloors() ? kMovers : 1; }

}  // namespace dravik::bench::suite
