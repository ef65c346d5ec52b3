#include "chromakey_overlay/step.h"

#include "chromakey_overlay/kernels.h"

namespace dravik::chromakey {

// Unlike the other effects' single-precision progress. Before any Start
// this is a NaN or an infinity, which the truncation helper turns into
// defined bytes.
Step::Step(float curTime, float totalTime)
    : r(static_cast<double>(curTime) / static_cast<double>(totalTime)) {}

void Step::Video(const std::uint8_t* a, std::uint8_t* out, std::size_t n) const {
  ScaleBytes(a, out, n, r);
}

}  // namespace dravik::chromakey
