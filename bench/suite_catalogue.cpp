// The suite's catalogue: the cases every family file adds, and the inputs
// and checks that the registering files share.
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <tuple>
#include <utility>

#include "suite_support.h"

namespace dravik::bench::suite {

// The vector is built on the first call, so the static initialisers of the family files can add
// cases in whatever order those files are initialised.
std::vector<FrameCase>& FrameCases() {
  static std::vector<FrameCase> cases;
  return cases;
}

std::vector<AudioCase>& AudioCases() {
  static std::vector<AudioCase> cases;
  return cases;
}

std::vector<ObjectCase>& ObjectCases() {
  static std::vector<ObjectCase> cases;
  return cases;
}

void AddFrameCase(FrameCase c) { FrameCases().push_back(std::move(c)); }
void AddObjectCase(ObjectCase c) { ObjectCases().push_back(std::move(c)); }
void AddAudioCase(AudioCase c) { AudioCases().push_back(std::move(c)); }

// Each size and seed is generated once, under the lock. The map holds pointers and drops nothing,
// so a returned reference stays valid while later frames are added.
const Bytes& InputFrame(FrameSize s, unsigned seed) {
  static std::mutex lock;
  static std::map<std::tuple<int, int, unsigned>, std::unique_ptr<Bytes>> frames;
  std::lock_guard<std::mutex> guard(lock);
  auto& slot = frames[{s.width, s.height, seed}];
  if (!slot) slot = std::make_unique<Bytes>(MakeLineFrame(s, seed));
  return *slot;
}

// A floor named by the case wins. FloorStepsOf and CeilingStepOf compare these strings literally,
// so a new spelling here must be matched there.
std::string FloorOf(const FrameCase& c) {
  if (!c.floor.empty()) return c.floor;
  return c.inputs == 1 ? "Memcpy/1in" : "Floor/2in";
}

const std::vector<std::int16_t>& InputBlock(std::size_t n, unsigned seed) {
  static std::mutex lock;
  static std::map<std::pair<std::size_t, unsigned>, std::unique_ptr<std::vector<std::int16_t>>> blocks;
  std::lock_guard<std::mutex> guard(lock);
  auto& slot = blocks[{n, seed}];
  if (!slot) {
    slot = std::make_unique<std::vector<std::int16_t>>(n);
    std::mt19937 rng(seed);
    // The low 16 bits, 0 to 65535, shift down to the full sample range: 0 gives -32768 and 65535
    // gives 32767.
    for (auto& v : *slot) v = static_cast<std::int16_t>(static_cast<std::int32_t>(rng() & 0xFFFF) - 32768);
  }
  return *slot;
}

// Bytes count every frame moved, not just the output: 1920x1080 is 6220800 bytes a frame, so 3
// traffic frames make 18662400 per iteration.
void SetFrameCounters(benchmark::State& state, FrameSize s, int trafficFrames) {
  const std::int64_t frameBytes = static_cast<std::int64_t>(s.width) * s.height * 3;
  state.counters["traffic_frames"] = trafficFrames;
  state.counters["pixels"] = static_cast<double>(s.width) * s.height;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * frameBytes * trafficFrames);
}

std::string CaseName(const FrameCase& c, FrameSize s) {
  return c.family + "/" + c.name + "/" + SizeName(s);
}

// A case without a reference passes unchecked. Otherwise the verdict is kept under the case's name
// and size, so two cases sharing both would share one verdict. The lock is held through both runs,
// making other callers wait.
bool MatchesReference(const FrameCase& c, FrameSize s) {
  static std::mutex lock;
  static std::map<std::string, bool> checked;
  if (!c.reference) return true;
  const std::string key = CaseName(c, s);
  std::lock_guard<std::mutex> guard(lock);
  auto it = checked.find(key);
  if (it != checked.end()) return it->second;
  const auto& a = InputFrame(s, kSeedA);
  const auto& b = InputFrame(s, kSeedB);
  // Different fill values, so that a byte left unwritten by either path
  // shows up as a difference.
  Bytes fast(a.size(), 0x5A), plain(a.size(), 0xA5);
  c.run(a.data(), b.data(), fast.data(), s);
  c.reference(a.data(), b.data(), plain.data(), s);
  return checked[key] = fast == plain;
}

}  // namespace dravik::bench::suite
