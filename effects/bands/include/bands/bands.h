// Frames split across cores: a span of rows (or of blocks of bytes) cut
// into bands that the calling thread and a small persistent pool run at
// once. A band's work depends only on where it lies, never on how many
// bands there are or which thread runs it, so the bytes are those of one
// thread. The pool's threads belong to the binary that links this library;
// they start on the first frame that needs them and end with StopThreads
// or the binary's unload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace dravik::bands {

// The threads a frame may use by default: the processors this process may
// run on, up to this many (beyond it the memory is the limit, not the
// cores).
inline constexpr unsigned kDefaultThreadCap = 8;
// What DRAVIK_THREADS or SetThreadCount may ask for at most.
inline constexpr unsigned kMaxThreads = 64;

// The name of the pool's threads, where the system keeps names.
inline constexpr const char kThreadName[] = "dravik-bands";

// Bytes a band writes at the least: below this the wake-up of another
// thread costs more than it saves. The suite's Bands/ cases (frames in
// bands on the whole pool against one thread, the threshold off) found the
// bands slower up to 960x540 and, but for the cross fade, at 1280x720
// (2.8 MB) too, on a machine shared with other work: so a frame takes a
// second band from 4 MB, and 1920x1080 three.
inline constexpr std::size_t kMinBandBytes = std::size_t{2} << 20;

// kMinBandBytes, or what SetMinBandBytes set (0 goes back to it): for the
// benchmark that measures it.
std::size_t MinBandBytes();
void SetMinBandBytes(std::size_t bytes);

// The units of `bytesPerUnit` bytes that make a band worth its thread.
inline std::size_t MinUnits(std::size_t bytesPerUnit) {
  const std::size_t least = MinBandBytes();
  return bytesPerUnit == 0 ? 1 : (least + bytesPerUnit - 1) / bytesPerUnit;
}

using BandFn = void (*)(void* context, std::size_t begin, std::size_t end);

// Runs fn(context, begin, end) over [0, units) in bands of at least
// `minUnits` units (one band when the span is smaller than two), and
// returns when all are done. A run from inside a band, or while another
// thread's run has the pool, runs whole on the calling thread.
void Run(std::size_t units, std::size_t minUnits, BandFn fn, void* context);

template <class F>
void ForBands(std::size_t units, std::size_t minUnits, F&& f) {
  using Body = std::remove_reference_t<F>;
  Run(units, minUnits,
      [](void* context, std::size_t begin, std::size_t end) {
        (*static_cast<Body*>(context))(begin, end);
      },
      const_cast<void*>(static_cast<const void*>(&f)));
}

// A span of bytes in bands of whole blocks: 192 bytes, whole 3-byte pixels
// and whole 64-byte vectors, so that every band starts where one thread's
// loop would be at the start of a pixel and of a vector. f(begin, end)
// takes byte offsets. With `split` false the span is one band.
inline constexpr std::size_t kByteBlock = 192;
template <class F>
void ForByteBands(std::size_t n, bool split, F&& f) {
  if (!split) return f(std::size_t{0}, n);
  const std::size_t blocks = (n + kByteBlock - 1) / kByteBlock;
  ForBands(blocks, MinUnits(kByteBlock), [&](std::size_t begin, std::size_t end) {
    f(begin * kByteBlock, end * kByteBlock < n ? end * kByteBlock : n);
  });
}

// Whether an element-wise kernel writing n bytes at `out` from an input of
// n bytes at `in` may run in bands: the input is the output itself or lies
// apart from it. A partial overlap makes a byte's input depend on the
// order of the writes; such a frame runs in one band.
inline bool BandsApart(const void* in, const void* out, std::size_t n) {
  const auto i = reinterpret_cast<std::uintptr_t>(in);
  const auto o = reinterpret_cast<std::uintptr_t>(out);
  return i == o || i + n <= o || o + n <= i;
}

// The threads a frame uses now, the caller's included.
unsigned ThreadCount();

// The count from now on (at most kMaxThreads); 0 goes back to the default:
// DRAVIK_THREADS when it holds a whole number from 1, else the usable
// processors up to kDefaultThreadCap. For tests and benchmarks.
void SetThreadCount(unsigned count);

// Whether DRAVIK_THREADS sets the count (a whole number from 1).
bool ThreadCountFromEnvironment();

// While one lives, the frames the constructing thread runs take one band:
// for hosts that already run several frames at once.
class OneBandPerFrame {
 public:
  OneBandPerFrame();
  ~OneBandPerFrame();
  OneBandPerFrame(const OneBandPerFrame&) = delete;
  OneBandPerFrame& operator=(const OneBandPerFrame&) = delete;

 private:
  bool m_was;
};

// Ends the pool's threads, waiting for a run in progress; a later run
// starts them again. Call it where the binary may be unloaded next.
void StopThreads();

// The pool's threads alive now (the callers' own not counted).
unsigned LiveThreads();

}  // namespace dravik::bands
