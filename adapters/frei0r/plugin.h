// One frei0r plug-in: each is its own shared object, built from
// plugin.cpp (the frei0r entry points) and a description of its own.
#pragma once

#include "adapters/frei0r/route.h"

namespace dravik::adapters::frei0r {

struct PluginDescription {
  const char* name;         // also the shared object's name
  const char* explanation;
  Effect effect;
  bool hasColour;
};

// Defined by each plug-in's own source file.
extern const PluginDescription kPlugin;

}  // namespace dravik::adapters::frei0r
