// Every effect's description, in the order of the module's class table.
// What reads all of them (dravik-render, the MLT services, the editors'
// files, the tests) reads this list; nothing else names the effects.
#pragma once

#include "chromakey_overlay/description.h"
#include "crossfade/description.h"
#include "fade/description.h"
#include "watermark/description.h"
#include "wipe/description.h"

namespace dravik::description {

inline constexpr const Effect* kEffects[] = {
    &crossfade::kCrossFade, &fade::kFadeIn,         &watermark::kWatermark, &fade::kFadeOut,
    &chromakey::kOverlay,   &chromakey::kChromaKey, &wipe::kWipe,
};

}  // namespace dravik::description
