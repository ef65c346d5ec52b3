// Whether the host clears an effect's output before each call. Its frames
// come from a pool, so an output that is not cleared holds whatever picture
// the buffer held last; only an effect known to write every byte of its
// output, whatever its settings, time and frame size, may skip the clear.
#pragma once

#include "dravik/contract/interfaces.h"

namespace dravik::render {

// False only for this module's effects that write every output byte (the
// cross fade, the fades, the chroma key, the wipe and the watermark, each
// known by its own interface); true for the overlay, which leaves its output
// as the host prepared it, and for any effect this host does not know.
bool OutputNeedsClearing(IDRVideoEffectPlugin* effect);

}  // namespace dravik::render
