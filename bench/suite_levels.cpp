// The vector level each row of the table ran at: the level the kernels
// chose for this process, capped at the widest path the family has.
#include "common/level.h"
#include "suite_support.h"

namespace dravik::bench::suite {
namespace {

// The widest path of each family: the wipe's copies and selects stop at
// AVX2, the others have AVX-512.
vectors::Level Widest(const std::string& family) {
  return family == "Wipe" ? vectors::Level::Avx2 : vectors::Level::Avx512;
}

}  // namespace

std::string VectorLevelOf(const FrameCase& c) {
  const vectors::Level process = vectors::CurrentLevel();
  const vectors::Level widest = Widest(c.family);
  return vectors::LevelName(process < widest ? process : widest);
}

std::string CpuFeatures() {
  std::string out;
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  const struct {
    const char* name;
    bool has;
  } features[] = {
      {"sse2", __builtin_cpu_supports("sse2") != 0},
      {"avx2", __builtin_cpu_supports("avx2") != 0},
      {"avx512f", __builtin_cpu_supports("avx512f") != 0},
      {"avx512bw", __builtin_cpu_supports("avx512bw") != 0},
      {"avx512vbmi", __builtin_cpu_supports("avx512vbmi") != 0},
  };
  for (const auto& f : features) {
    if (!f.has) continue;
    if (!out.empty()) out += ",";
    out += f.name;
  }
#endif
  return out.empty() ? "none" : out;
}

}  // namespace dravik::bench::suite
