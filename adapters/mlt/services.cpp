#include "services.h"

#include <cstdlib>
#include <cstring>

#include "adapters/layout.h"

namespace dravik::adapters::mlt {

const Service kServices[] = {
    {"dravik.crossfade", mlt_service_transition_type, Effect::kCrossFade, -1,
     "transition_dravik.crossfade.yml"},
    {"dravik.wipe", mlt_service_transition_type, Effect::kWipe, -1, "transition_dravik.wipe.yml"},
    {"dravik.spin_in", mlt_service_transition_type, Effect::kWatermark, 1,
     "transition_dravik.spin_in.yml"},
    {"dravik.spin_out", mlt_service_transition_type, Effect::kWatermark, 2,
     "transition_dravik.spin_out.yml"},
    {"dravik.shrink_to_center", mlt_service_transition_type, Effect::kWatermark, 3,
     "transition_dravik.shrink_to_center.yml"},
    {"dravik.grow_from_center", mlt_service_transition_type, Effect::kWatermark, 4,
     "transition_dravik.grow_from_center.yml"},
    {"dravik.fade_in", mlt_service_filter_type, Effect::kFadeIn, -1, "filter_dravik.fade_in.yml"},
    {"dravik.fade_out", mlt_service_filter_type, Effect::kFadeOut, -1,
     "filter_dravik.fade_out.yml"},
    {"dravik.chroma_key", mlt_service_filter_type, Effect::kChromaKey, -1,
     "filter_dravik.chroma_key.yml"},
    {"dravik.watermark_logo", mlt_service_filter_type, Effect::kWatermark, 0,
     "filter_dravik.watermark_logo.yml"},
};
const std::size_t kServiceCount = sizeof kServices / sizeof kServices[0];

const char* const kPatternNames[13] = {
    "Left To Right",      "Right To Left",          "Top To Bottom",
    "Bottom To Top",      "Circle From Center",     "Circle To Center",
    "Checkerboard",       "Horizontal Ventian Blind", "Vertical Ventian Blind",
    "Horizontal Part",    "Vertical Part",          "Clockwise Dial",
    "Counter-CW Dial",
};

const Service* FindService(mlt_service_type type, const char* id) {
  if (!id) return nullptr;
  for (const Service& s : kServices) {
    if (s.type == type && std::strcmp(s.id, id) == 0) return &s;
  }
  return nullptr;
}

std::int32_t PatternCode(const char* text) {
  if (!text) return 0;
  for (int k = 0; k < 13; ++k) {
    if (std::strcmp(text, kPatternNames[k]) == 0) return k + 1;
  }
  char* end = nullptr;
  const long code = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || code < 1 || code > 13) return 0;
  return static_cast<std::int32_t>(code);
}

std::uint32_t ColourSetting(mlt_properties properties, const char* name) {
  const char* text = mlt_properties_get(properties, name);
  if (!text || !*text || std::strcmp(text, "none") == 0) return 0;
  const mlt_color c = mlt_properties_get_color(properties, name);
  return ColourOf(c.r, c.g, c.b);
}

namespace {

// The watermark's fields as properties; the record's own lengths do not
// apply, since the host's in and out points make the span.
struct Field {
  const char* name;
  double WatermarkSettings::*value;
};
const Field kFields[] = {
    {"alpha1", &WatermarkSettings::alpha1},     {"alpha2", &WatermarkSettings::alpha2},
    {"scale1", &WatermarkSettings::scale1},     {"scale2", &WatermarkSettings::scale2},
    {"center1x", &WatermarkSettings::center1X}, {"center1y", &WatermarkSettings::center1Y},
    {"center2x", &WatermarkSettings::center2X}, {"center2y", &WatermarkSettings::center2Y},
    {"fade_duration", &WatermarkSettings::fadeDuration},
};

}  // namespace

void SetDefaults(const Service& service, mlt_properties properties) {
  // A native transition without this is skipped silently.
  if (service.type == mlt_service_transition_type) {
    mlt_properties_set_int(properties, "_transition_type", 1);
  }
  switch (service.effect) {
    case Effect::kCrossFade: mlt_properties_set(properties, "color", "none"); break;
    case Effect::kFadeIn:
    case Effect::kFadeOut: mlt_properties_set(properties, "color", "#000000"); break;
    case Effect::kWipe: mlt_properties_set(properties, "pattern", kPatternNames[0]); break;
    case Effect::kChromaKey: break;
    case Effect::kWatermark: {
      WatermarkSettings s{};
      LoadPreset(service.preset, &s);
      for (const Field& f : kFields) mlt_properties_set_double(properties, f.name, s.*f.value);
      mlt_properties_set_int(properties, "rotationx", s.rotationX);
      mlt_properties_set_int(properties, "rotationy", s.rotationY);
      mlt_properties_set_int(properties, "second_is_primary", s.secondIsPrimary);
      break;
    }
  }
}

void ReadSettings(const Service& service, mlt_properties properties, Job* job) {
  job->effect = service.effect;
  switch (service.effect) {
    case Effect::kCrossFade:
    case Effect::kFadeIn:
    case Effect::kFadeOut: job->colour = ColourSetting(properties, "color"); break;
    case Effect::kWipe: job->pattern = PatternCode(mlt_properties_get(properties, "pattern")); break;
    case Effect::kChromaKey: break;
    case Effect::kWatermark: {
      WatermarkSettings& s = job->watermark;
      LoadPreset(service.preset, &s);
      for (const Field& f : kFields) s.*f.value = mlt_properties_get_double(properties, f.name);
      s.rotationX = mlt_properties_get_int(properties, "rotationx");
      s.rotationY = mlt_properties_get_int(properties, "rotationy");
      s.secondIsPrimary = mlt_properties_get_int(properties, "second_is_primary") != 0;
      break;
    }
  }
}

}  // namespace dravik::adapters::mlt
