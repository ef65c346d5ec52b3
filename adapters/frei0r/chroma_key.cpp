/*
 * Describes a one-input filter without a colour, so hosts see only position.
 */
#include "plugin.h"

namespace dravik::adapters::frei0r {

const PluginDescription kPlugin = {"dravik_chroma_key", "Bring a video up out of black by scaling every byte with the progress", Effect::kChromaKey, false};

}  // namespace dravik::adapters::frei0r
