// What an effect says of where it lies on the timeline.
#pragma once

#include <string>

#include "dravik/contract/interfaces.h"
#include "placement/timeline.h"

namespace dravik::render {

// Its plug-in type (one clip or two), duration and offsets; false with one
// line in `error` when the effect does not tell them.
bool QueryPlacement(IDRVideoEffectPlugin* effect, EffectPlacement* placement, std::string* error);

}  // namespace dravik::render
