// The MLT services of the module: their names, kinds and metadata files,
// and how each reads its settings from its properties.
#pragma once

#include <framework/mlt.h>

#include "adapters/mlt/route.h"

namespace dravik::adapters::mlt {

struct Service {
  const char* id;          // the MLT service name
  mlt_service_type type;   // transition or filter
  Effect effect;
  int preset;              // the watermark's ready-made record, else -1
  const char* metadata;    // YAML file beside the module
};

extern const Service kServices[];
extern const std::size_t kServiceCount;

const Service* FindService(mlt_service_type type, const char* id);

// The thirteen pattern names in the order of the wipe dialog's list: code
// k + 1 is entry k.
extern const char* const kPatternNames[13];

// A pattern name, or its code as a number; 0 for anything else.
std::int32_t PatternCode(const char* text);

// "none" or nothing is no colour; otherwise an MLT colour (#RRGGBB,
// #AARRGGBB, 0xRRGGBBAA), whose alpha is not used.
std::uint32_t ColourSetting(mlt_properties properties, const char* name);

// Puts the service's defaults into its properties.
void SetDefaults(const Service& service, mlt_properties properties);

// The settings part of a frame's job, read from the service's properties.
void ReadSettings(const Service& service, mlt_properties properties, Job* job);

}  // namespace dravik::adapters::mlt
