// Differential fuzz target of the wipe patterns: every fast path against the
// plain per-pixel rule, on frames allocated to their exact size so that a
// sanitizer build catches any access past a row or a frame.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vectors/level.h"
#include "dravik/numeric/timing.h"
#include "fuzz_target.h"
#include "wipe/kernels.h"

namespace dravik::fuzz {

int RunOne(const std::uint8_t* data, std::size_t size) {
  if (size <= 8) return 0;  // the pixel bytes start at 8
  const std::int32_t code = data[0] % 15;  // 0 and 14 select no pattern
  const std::int32_t w = data[1] % 97;
  const std::int32_t h = data[2] % 67;
  float p = 0;
  if (data[3] & 1) {
    // A threshold that lands exactly on a column, row or cell edge.
    const std::int32_t n = (data[3] >> 1) % 3 == 0 ? 40 : (data[3] >> 1) % 3 == 1 ? w : h;
    p = n > 0 ? static_cast<float>(data[4] % (n + 1)) / static_cast<float>(n) : 0.0f;
  } else {
    std::memcpy(&p, data + 4, sizeof p);
    p = ClampedProgress(p);  // what the effect hands the patterns
  }
  const std::size_t bytes = static_cast<std::size_t>(3) * w * h;
  std::vector<std::uint8_t> a(bytes), b(bytes), plain(bytes, 0xEE), fast(bytes);
  for (std::size_t i = 0; i < bytes; ++i) {
    a[i] = data[8 + i % (size - 8)];
    b[i] = static_cast<std::uint8_t>(~a[i] + i);
  }
  const bool ran = wipe::reference::RunPattern(code, {a.data(), b.data(), plain.data(), w, h}, p);
  using vectors::Level;
  for (Level level : {Level::Plain, Level::Sse2, Level::Avx2, Level::Avx512}) {
    vectors::LimitLevel(level);
    if (vectors::CurrentLevel() != level) continue;
    std::fill(fast.begin(), fast.end(), 0xEE);
    if (wipe::RunPattern(code, {a.data(), b.data(), fast.data(), w, h}, p) != ran) std::abort();
    if (fast != plain) std::abort();
  }
  vectors::LimitLevel(Level::Avx512);
  return 0;
}

}  // namespace dravik::fuzz
