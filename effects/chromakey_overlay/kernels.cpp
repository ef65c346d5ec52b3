#include "chromakey_overlay/kernels.h"

#include "dravik/framework/arith.h"

namespace dravik::chromakey {

namespace reference {

void ScaleBytes(const std::uint8_t* a, std::uint8_t* out, std::size_t n, double r) {
  for (std::size_t i = 0; i < n; ++i) out[i] = TruncToByte(a[i] * r);
}

}  // namespace reference

void ScaleBytes(const std::uint8_t* a, std::uint8_t* out, std::size_t n, double r) {
  reference::ScaleBytes(a, out, n, r);
}

}  // namespace dravik::chromakey
