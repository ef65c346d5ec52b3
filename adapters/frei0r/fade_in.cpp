/*
 * Describes a one-input filter that exposes both position and colour.
 */
#include "plugin.h"

namespace dravik::adapters::frei0r {

const PluginDescription kPlugin = {"dravik_fade_in", "Fade in a video from a colour", Effect::kFadeIn, true};

}  // namespace dravik::adapters::frei0r
