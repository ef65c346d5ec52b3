// The vector level each row of the table ran at: the level the kernels
// chose for this process, capped at the widest path the family has.
#include "vectors/level.h"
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

std::string SupportedVectorLevel() { return vectors::LevelName(vectors::SupportedLevel()); }

}  // namespace dravik::bench::suite
