// The MLT services of the module, made from the effects' descriptions:
// their names, kinds and metadata files, and how each reads its settings
// from its properties.
#pragma once

#include <framework/mlt.h>

#include <span>
#include <string>

#include "adapters/mlt/route.h"
#include "descriptions/all.h"

namespace dravik::adapters::mlt {

struct Service {
  const char* id;          // the MLT service name
  mlt_service_type type;   // transition or filter
  Effect effect;
  int preset;              // the watermark's ready-made record, else -1
  std::string metadata;    // YAML file beside the module
  const char* argument;    // the property the service's argument sets, or nullptr
  const description::Effect* described;
  const description::Service* service;
};

// Every service, in the order of the descriptions.
std::span<const Service> Services();

const Service* FindService(mlt_service_type type, const char* id);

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
