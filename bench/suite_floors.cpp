// The floors: the least traffic a case must move, streamed, so that a
// case's time over its floor is what its own work costs beyond moving its
// bytes. Each runs on the case's own frames, in alternation with it.
//
//   Memcpy/1in      one memcpy of A into the output (one-input cases)
//   Floor/2in       reads A and B whole, writes the output, at the widest
//                   vectors the processor has
//   Floor/Lines/<Family>/<Case>
//       reads only the cache lines of A and of B that the case's output
//       takes pixels from, writes every output line (the wipes: each output
//       pixel comes from A or from B, and a run of pixels shorter than a
//       line still costs the whole line)
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "suite_support.h"

namespace dravik::bench::suite {
namespace {

// Which sources an output line takes pixels from.
enum LineSource : std::uint8_t { kFromA = 1, kFromB = 2, kFromBoth = 3 };

using Stream2 = void (*)(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                         std::size_t lines);
using StreamLines = void (*)(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                             const std::uint8_t* source, std::size_t lines);

// Plain vector moves through memcpy (the buffers are line-aligned, the
// compiler sees whole vectors).
typedef std::uint8_t V16 __attribute__((vector_size(16)));
typedef std::uint8_t V32 __attribute__((vector_size(32)));
typedef std::uint8_t V64 __attribute__((vector_size(64)));

// Only ever inlined into the functions built for their width; GCC warns
// about the ABI of wide vectors returned by value all the same.
#pragma GCC diagnostic ignored "-Wpsabi"
template <class V>
inline V Load(const std::uint8_t* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class V>
inline void Store(std::uint8_t* p, V v) {
  std::memcpy(p, &v, sizeof v);
}

template <class V>
inline void Both(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::size_t lines) {
  for (std::size_t i = 0; i < lines * kLine; i += kLine) {
    for (std::size_t j = 0; j < kLine; j += sizeof(V)) Store(out + i + j, Load<V>(a + i + j) | Load<V>(b + i + j));
  }
}

template <class V>
inline void Lines(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                  const std::uint8_t* source, std::size_t lines) {
  for (std::size_t k = 0; k < lines; ++k) {
    const std::size_t i = k * kLine;
    switch (source[k]) {
      case kFromA:
        for (std::size_t j = 0; j < kLine; j += sizeof(V)) Store(out + i + j, Load<V>(a + i + j));
        break;
      case kFromB:
        for (std::size_t j = 0; j < kLine; j += sizeof(V)) Store(out + i + j, Load<V>(b + i + j));
        break;
      default:
        for (std::size_t j = 0; j < kLine; j += sizeof(V)) {
          Store(out + i + j, Load<V>(a + i + j) | Load<V>(b + i + j));
        }
        break;
    }
  }
}

void Both16(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* o, std::size_t n) { Both<V16>(a, b, o, n); }
void Lines16(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* o, const std::uint8_t* s,
             std::size_t n) {
  Lines<V16>(a, b, o, s, n);
}
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void Both32(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* o,
                                            std::size_t n) {
  Both<V32>(a, b, o, n);
}
__attribute__((target("avx2"))) void Lines32(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* o,
                                             const std::uint8_t* s, std::size_t n) {
  Lines<V32>(a, b, o, s, n);
}
__attribute__((target("avx512f"))) void Both64(const std::uint8_t* a, const std::uint8_t* b,
                                               std::uint8_t* o, std::size_t n) {
  Both<V64>(a, b, o, n);
}
__attribute__((target("avx512f"))) void Lines64(const std::uint8_t* a, const std::uint8_t* b,
                                                std::uint8_t* o, const std::uint8_t* s, std::size_t n) {
  Lines<V64>(a, b, o, s, n);
}
#endif

struct Streams {
  Stream2 both = Both16;
  StreamLines lines = Lines16;
  const char* width = "128-bit";
};

// The widest vectors the processor has, whatever level the kernels run at.
const Streams& Widest() {
  static const Streams s = [] {
    Streams w;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) {
      w = {Both64, Lines64, "512-bit"};
    } else if (__builtin_cpu_supports("avx2")) {
      w = {Both32, Lines32, "256-bit"};
    }
#endif
    return w;
  }();
  return s;
}

std::size_t LinesOf(FrameSize s) {
  return (static_cast<std::size_t>(s.width) * s.height * 3 + kLine - 1) / kLine;
}

// The source of every output line of `c` on frames of size `s`, from the
// case's plain path run on an A of zero bytes and a B of 0xFF bytes (the
// cases with this floor copy whole pixels from one or the other).
struct LineMap {
  std::vector<std::uint8_t> source;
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
  for (std::uint8_t v : map->source) {
    map->linesA += (v & kFromA) != 0;
    map->linesB += (v & kFromB) != 0;
  }
  slot = std::move(map);
  return slot.get();
}

}  // namespace

FloorStep FloorStepOf(const FrameCase& c, FrameSize s) {
  const std::size_t n = static_cast<std::size_t>(s.width) * s.height * 3;
  const std::string floor = FloorOf(c);
  if (floor == "Memcpy/1in") {
    return {[n](const std::uint8_t* a, const std::uint8_t*, std::uint8_t* out, FrameSize) {
              std::memcpy(out, a, n);
            },
            2};
  }
  // The streams move whole lines.
  if (n % kLine != 0) return {};
  if (floor == "Floor/2in") {
    const Stream2 both = Widest().both;
    return {[both, n](const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, FrameSize) {
              both(a, b, out, n / kLine);
            },
            3};
  }
  if (floor.rfind("Floor/Lines/", 0) == 0) {
    const LineMap* map = MapOf(c, s);
    if (map == nullptr) return {};
    const StreamLines lines = Widest().lines;
    const double total = static_cast<double>(map->source.size());
    return {[lines, map](const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, FrameSize) {
              lines(a, b, out, map->source.data(), map->source.size());
            },
            (static_cast<double>(map->linesA + map->linesB) + total) / total};
  }
  return {};
}

const char* FloorVectorWidth() { return Widest().width; }

}  // namespace dravik::bench::suite
