// The benchmark suite's catalogue: every family file adds its cases here at
// start-up (suite_catalogue.cpp holds them), and suite_main.cpp registers
// them in one fixed order, so that
// one run times each kernel, its memcpy baseline, its FFmpeg peer and its
// scaling over threads side by side.
//
// Case names follow bench/common/bench_util.h:
//   <Family>/<Case>/<W>x<H>           one frame per iteration
//   FFmpeg/<filter>.<variant>/<W>x<H> the peer, one frame per iteration
//   Audio/<Family>/<N>                one block of N samples per iteration
//   Object/<Family>/<Case>/<W>x<H>    one ProcessFrame of an effect object
//   Threads/<Family>/<Case>/<W>x<H>/threads:<T>   every thread its own frames
//   Pair/<Family>/<Case>/<peer>@<format>/t<1|all>/<W>x<H>
//                                      the case and its peer in alternation
//   Floor/2in/<W>x<H>, Floor/Wipe/<Case>/<W>x<H>   the traffic floors
//   PoolPair/<Family>/<Case>/<peer>@<format>/t<1|all>/<W>x<H>
//                                      the case on the module's pool and
//                                      its peer in alternation
//   Pool/Ceiling/<Family>/<Case>/<W>x<H>  the case on the pool against the
//                                      multi-core ceiling of its traffic
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/bench_util.h"

namespace dravik::bench::suite {

// Every transition is timed at this point of its span: far enough from
// both ends that each pattern does real work on both of its sources.
inline constexpr float kProgress = 0.3f;

// Runs one frame of a case: `a` and `b` the input frames (b unused by
// one-input cases), `out` the output, all of size `s`.
using FrameRun =
    std::function<void(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, FrameSize s)>;

struct FrameCase {
  std::string family;  // "CrossFade", "Wipe", ...
  std::string name;    // "Plain", "LeftToRight", ...
  int inputs;          // frames read, for the memcpy column: Memcpy/<inputs>in
  std::string peer;    // FFmpeg peer name ("xfade.fade"), empty for none
  bool scaling;        // also run over 1, 2, 4 and all threads
  FrameRun run;
  // The same step through the kernels' plain formulas. A case whose fast
  // output differs from it on the benchmark's frames reports an error
  // instead of a time: a fast wrong answer is no result.
  FrameRun reference;
  // The floor: the streamed traffic the case must move, as a benchmark
  // name without its size. Empty: one memcpy for one input, the
  // read-two-write-one stream for two.
  std::string floor = {};
};

// The floor of a case (its `floor`, or the default for its inputs).
std::string FloorOf(const FrameCase& c);

// The vector instruction set the case's kernels run at in this process
// ("AVX2", ...), for the table.
std::string VectorLevelOf(const FrameCase& c);
// The widest vector level the kernels can use on this processor.
std::string SupportedVectorLevel();

using AudioRun = std::function<void(const std::int16_t* a, const std::int16_t* b, std::int16_t* out,
                                    std::size_t n)>;

struct AudioCase {
  std::string family;
  int inputs;
  AudioRun run;
  AudioRun reference;  // may be empty when the family has no plain path
};

// The FFmpeg peers: `name` is "<filter>.<variant>", e.g. "xfade.circleopen"
// or "fade.in".
struct PeerCase {
  std::string name;
};

// An effect object driven through its interfaces with host frame objects;
// `run` is the whole benchmark body for frames of size `s`.
struct ObjectCase {
  std::string family;
  std::string name;
  std::function<void(benchmark::State& state, FrameSize s)> run;
};

// Adds to the catalogue; call from a static initialiser.
void AddFrameCase(FrameCase c);
void AddAudioCase(AudioCase c);
void AddObjectCase(ObjectCase c);

std::vector<FrameCase>& FrameCases();
std::vector<AudioCase>& AudioCases();
std::vector<ObjectCase>& ObjectCases();

// "<Family>/<Case>/<W>x<H>".
std::string CaseName(const FrameCase& c, FrameSize s);

// Read-only input frames, made once per size and seed and shared by every
// case (bench_util's MakeFrame content), aligned to the cache line so that
// a floor's lines are the case's lines.
const Bytes& InputFrame(FrameSize s, unsigned seed);
inline constexpr unsigned kSeedA = 1;
inline constexpr unsigned kSeedB = 2;

// Samples of a 48 kHz stereo block with a spread of levels.
const std::vector<std::int16_t>& InputBlock(std::size_t n, unsigned seed);

// Runs the fast and the plain path once on the case's frames (once per
// case and size, however often it is asked) and returns whether their
// outputs are the same bytes.
bool MatchesReference(const FrameCase& c, FrameSize s);

// Sets the counters every frame case reports.
void SetFrameCounters(benchmark::State& state, FrameSize s, int trafficFrames);

// Registration, in the order of the table (suite_main.cpp).
void RegisterFrameCases();
// Each case at 1920 x 1080 and 1280 x 720 in alternation, for the time per
// pixel of one size over the other: Sizes/<Family>/<Case>/<W>x<H>-<W>x<H>.
void RegisterSizePairs();
void RegisterObjectCases();
void RegisterAudioCases();
// The pairs with the peer on one thread, with the peer on its default
// thread count, or both.
void RegisterPeers(bool oneThread, bool allThreads);
// The same pairs with our frame in bands on the module's pool.
void RegisterPoolPeers();
// Seconds of pairs in one run of a paired case (default 0.2).
void SetPairSeconds(double seconds);
void RegisterScaling();

// Times `ours` and `other` (one frame each) in alternation for the pair
// time, at least three pairs, with `prepare` (untimed, may be empty) before
// each frame of `other`; with `warm`, each side first runs one frame
// untimed. The run's time is our median frame. Records the pairs under
// `name` for WritePairs. False if either reported a failure.
bool TimePairs(benchmark::State& state, const std::string& name, const std::function<bool()>& ours,
               const std::function<bool()>& other, const std::function<void()>& prepare,
               bool warm = false);

// Writes every pair timed in this run to `path` (JSON: benchmark name ->
// list of [ours, other] seconds); false on failure.
bool WritePairs(const std::string& path);

// The floor of `c` at size `s` as a step over the case's own frames, with
// its traffic in frames (read + written) and how it moves its bytes; an
// empty run where the floor does not apply to the case.
struct FloorStep {
  FrameRun run;
  double trafficFrames = 0;
  std::string mover;
};
// The case's floor moved each way this machine has (plain first, then the
// widest vectors and non-temporal stores); the case is paired with the
// fastest of them at its size (FastestStep). Empty where the floor does not
// apply.
std::vector<FloorStep> FloorStepsOf(const FrameCase& c, FrameSize s);
// How many ways of moving bytes the floors have here, and the multi-core
// ceiling of the case's least traffic moved the `mover`-th way: the bytes
// of one input and the output (both inputs for the two-input blends) in
// bands on the module's pool, at its thread count.
int FloorMovers();
FloorStep CeilingStepOf(const FrameCase& c, FrameSize s, int mover);
// The index of the quickest of `steps`, each timed warm over a few
// interleaved rounds of `frame(step)`.
std::size_t FastestStep(std::size_t count, const std::function<void(std::size_t)>& frame);

// The pool's cases (Pool/Ceiling/...): the frame in bands on the module's
// pool, frames from memory, against the ceiling of its traffic.
void RegisterPoolCases();
// Frames of small sizes in bands on the whole pool against one thread, the
// band threshold off (Bands/<Family>/<Case>/<W>x<H>): where bands pay.
void RegisterBandsPay();
// Each level's kernels with and without stores past the cache, paired by
// size (Streaming/<level>/<kernel>/<MB>MB).
void RegisterStreaming();

// Writes, for the peer pairs, our output and the peer's at kProgress on
// frames of size `s` as PPM files in `dir`; returns false on failure.
bool DumpPeerFrames(const std::string& dir, FrameSize s);

}  // namespace dravik::bench::suite
