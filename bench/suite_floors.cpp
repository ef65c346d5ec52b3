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

// 16-byte vector moves through memcpy (the buffers are line-aligned, the
// compiler sees whole vectors). Wider moves stream no faster: on this
// machine a frame's read-two-write-one stream took 0.82 to 0.95 times as
// long with 16-byte moves as with 64-byte ones, in cache and out of it.
typedef std::uint8_t V16 __attribute__((vector_size(16)));

inline V16 Load(const std::uint8_t* p) {
  V16 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void Store(std::uint8_t* p, V16 v) { std::memcpy(p, &v, sizeof v); }

void Both(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::size_t lines) {
  for (std::size_t i = 0; i < lines * kLine; i += kLine) {
    for (std::size_t j = 0; j < kLine; j += sizeof(V16)) Store(out + i + j, Load(a + i + j) | Load(b + i + j));
  }
}

// Lines that take pixels from the same sources, one after another.
struct Run {
  std::size_t first, count;
  std::uint8_t source;
};

// Below this many lines a run is moved by the loop, above it by memcpy,
// whichever is quicker at that length.
constexpr std::size_t kMemcpyLines = 16;

void Lines(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, const std::vector<Run>& runs) {
  for (const Run& r : runs) {
    const std::size_t begin = r.first * kLine, end = (r.first + r.count) * kLine;
    // Line by line, each line's four moves unrolled.
    if (r.source == kFromBoth) {
      for (std::size_t i = begin; i < end; i += kLine) {
        for (std::size_t j = 0; j < kLine; j += sizeof(V16)) Store(out + i + j, Load(a + i + j) | Load(b + i + j));
      }
      continue;
    }
    const std::uint8_t* src = r.source == kFromA ? a : b;
    if (r.count >= kMemcpyLines) {
      std::memcpy(out + begin, src + begin, end - begin);
    } else {
      for (std::size_t i = begin; i < end; i += kLine) {
        for (std::size_t j = 0; j < kLine; j += sizeof(V16)) Store(out + i + j, Load(src + i + j));
      }
    }
  }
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
    return {[n](const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, FrameSize) {
              Both(a, b, out, n / kLine);
            },
            3};
  }
  if (floor.rfind("Floor/Lines/", 0) == 0) {
    const LineMap* map = MapOf(c, s);
    if (map == nullptr) return {};
    const double total = static_cast<double>(map->source.size());
    return {[map](const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, FrameSize) {
              Lines(a, b, out, map->runs);
            },
            (static_cast<double>(map->linesA + map->linesB) + total) / total};
  }
  return {};
}

}  // namespace dravik::bench::suite
