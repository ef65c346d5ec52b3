/*
 * Describes a one-input filter whose colour is the fade's end.
 */
#include "plugin.h"

namespace dravik::adapters::frei0r {

const PluginDescription kPlugin = {"dravik_fade_out", "Fade out a video to a colour", Effect::kFadeOut, true};

}  // namespace dravik::adapters::frei0r
