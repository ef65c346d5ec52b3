/*
 * Makes the plug-in a two-input mixer with position and colour parameters.
 */
#include "plugin.h"

namespace dravik::adapters::frei0r {

const PluginDescription kPlugin = {"dravik_crossfade", "Blend one video to another over time", Effect::kCrossFade, true};

}  // namespace dravik::adapters::frei0r
