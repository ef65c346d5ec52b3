#include "chromakey_overlay/kernels.h"

#include "vectors/bytes.h"
#include "dravik/numeric/arith.h"

namespace dravik::chromakey {

namespace {
inline std::int32_t ScaleValue(std::uint8_t a, double r) { return TruncToInt32(a * r); }
}  // namespace

namespace reference {

void ScaleBytes(const std::uint8_t* a, std::uint8_t* out, std::size_t n, double r) {
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(ScaleValue(a[i], r));
}

}  // namespace reference

void ScaleBytes(const std::uint8_t* a, std::uint8_t* out, std::size_t n, double r) {
  // One map of the 256 byte values, then applied to the frame.
  vectors::ByteMaps maps;
  maps.count = 1;
  maps.slope = r;
  for (int v = 0; v < 256; ++v) maps.value[0][v] = ScaleValue(static_cast<std::uint8_t>(v), r);
  vectors::ApplyByteMaps(maps, a, out, n);
}

}  // namespace dravik::chromakey
