// The SSE2 level: compiled with -msse2 alone.
#include "simd_sse2.h"

#include "impl_blend.h"
#include "impl_bytes.h"
#include "impl_cells.h"
#include "impl_samples.h"
#include "tables.h"

namespace dravik::vectors {

// Fills the SSE2 level's record by instantiating the shared kernel templates over V128, so the
// algorithms are the same as at wider levels and only the operations differ. A null entry means
// this level has no such kernel, and callers test for that before choosing: SelectKind passes over
// blend64 and, with blend30 null, takes blend15 for fixed weights that have no usable step.
// blendStep is indexed [fromMark][checkDoubt], matching the order of the two template flags and of
// BlendOf's lookup.
extern const LevelOps kSse2Ops = {
    .shared = {
        .mapBytes = MapBytes<V128>,
        .fitSpread = nullptr,
        .mapTables = nullptr,
        .copy = CopyBytesOf<V128>,
        .mixExact = {MixExact<V128, false>, MixExact<V128, true>},
        .mixDoubles = nullptr,
        .scaleExact = {ScaleExact<V128, false>, ScaleExact<V128, true>},
        .scaleDoubles = nullptr,
        .dropAlpha = nullptr,  // needs byte shuffles
        .addAlpha = nullptr,
        .streamFrom = kSse2StreamFrom,
        .copyStream = CopyBytesOf<V128, true>,
        .mapBytesStream = MapBytes<V128, true>,
        .mapTablesStream = nullptr,
    },
    .crossfade = {
        .blendLine = BlendLine<V128>,
        .blendProduct = nullptr,  // needs 32-bit products
        .blendThroughTables = nullptr,
        .blendThroughColour = nullptr,
        .blendLineStream = BlendLine<V128, true>,
        .blendThroughTablesStream = nullptr,
    },
    .wipe = {
        .cellPhases = CellPhases<V128>,
        .cellMasked = nullptr,
    },
    .watermark = {
        .blend15 = Blend15Fn<V128>,
        .blend30 = {nullptr, nullptr},
        .blend64 = nullptr,
        .blendStep = {{BlendStepFn<V128, false, false>, BlendStepFn<V128, false, true>},
                      {BlendStepFn<V128, true, false>, BlendStepFn<V128, true, true>}},
        .gather = nullptr,
        .gatherBlend = {},
    },
};

}  // namespace dravik::vectors
