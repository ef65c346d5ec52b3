// The SSE2 level: compiled with -msse2 alone.
#include "common/simd_sse2.h"

#include "common/impl_blend.h"
#include "common/impl_bytes.h"
#include "common/impl_cells.h"
#include "common/impl_samples.h"
#include "common/tables.h"

namespace dravik::vectors {

// A null entry is a loop this level does not supply, so a caller must test the pointer before
// calling through it. In the paired tables the index follows the template flags, false first; in
// blendStep the first index is the second template argument and the second index the third.
// Reordering them selects the wrong loop.
extern const Ops kSse2Ops = {
    .mapBytes = MapBytes<V128>,
    .fitSpread = nullptr,
    .copy = CopyBytesOf<V128>,
    .blendLine = BlendLine<V128>,
    .blendProduct = nullptr,  // needs 32-bit products
    .blendThroughColour = nullptr,
    .mixExact = {MixExact<V128, false>, MixExact<V128, true>},
    .mixDoubles = nullptr,
    .scaleExact = {ScaleExact<V128, false>, ScaleExact<V128, true>},
    .scaleDoubles = nullptr,
    .cellPhases = CellPhases<V128>,
    .cellMasked = nullptr,
    .blend15 = Blend15<V128>,
    .blend30 = {nullptr, nullptr},
    .blend64 = nullptr,
    .blendStep = {{BlendStep<V128, false, false>, BlendStep<V128, false, true>},
                  {BlendStep<V128, true, false>, BlendStep<V128, true, true>}},
    .gather = nullptr,
};

}  // namespace dravik::vectors
