// Watermark kernels: pure functions over frames given as byte spans.
#pragma once

#include <cstddef>
#include <cstdint>

#include "watermark/settings.h"

namespace dravik::watermark {
}  // namespace dravik::watermark
