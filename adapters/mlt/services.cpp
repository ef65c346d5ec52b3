/*
 * Turns the effects' descriptions into the table of MLT services, and carries settings between a
 * service's properties and the job of one frame. The table is built on first use and then only
 * read, since callers keep pointers into it. SetDefaults fills the properties when a service is
 * created; ReadSettings reads them back for every frame, so a changed property takes effect from
 * the next frame asked for. Both walk the same list of settings and skip those the editors do not
 * offer.
 */
#include "services.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "adapters/layout.h"

namespace dravik::adapters::mlt {

namespace {

using description::Setting;
using description::Type;

// The route's name of each described effect (the overlay has no route).
struct Routed {
  const description::Effect* described;
  Effect effect;
};
// Descriptions are matched by address, not by name. An effect without an entry here yields no
// services at all.
constexpr Routed kRoutes[] = {
    {&crossfade::kCrossFade, Effect::kCrossFade}, {&fade::kFadeIn, Effect::kFadeIn},
    {&fade::kFadeOut, Effect::kFadeOut},          {&chromakey::kChromaKey, Effect::kChromaKey},
    {&wipe::kWipe, Effect::kWipe},                {&watermark::kWatermark, Effect::kWatermark},
};

std::vector<Service> MakeServices() {
  std::vector<Service> out;
  for (const description::Effect* e : description::kEffects) {
    for (const description::Service& s : e->services) {
      const Routed* routed = nullptr;
      for (const Routed& r : kRoutes)
        if (r.described == e) routed = &r;
      if (!routed) continue;
      const bool transition = s.kind == description::ServiceKind::Transition;
      // The property that takes the text given at creation: the resource if it is marked as the
      // argument, else the first offered setting so marked, else none.
      const char* argument = s.resource && s.resource->argument ? s.resource->name : nullptr;
      for (const Setting& setting : e->settings)
        if (!argument && setting.editors && setting.argument) argument = setting.name;
      out.push_back({s.id, transition ? mlt_service_transition_type : mlt_service_filter_type,
                     routed->effect, s.preset,
                     std::string(transition ? "transition_" : "filter_") + s.id + ".yml",
                     argument, e, &s});
    }
  }
  return out;
}

}  // namespace

std::span<const Service> Services() {
  // Static, so that the pointers from FindService and the metadata names handed to MLT stay valid
  // after the call.
  static const std::vector<Service> services = MakeServices();
  return services;
}

const Service* FindService(mlt_service_type type, const char* id) {
  if (!id) return nullptr;
  for (const Service& s : Services()) {
    if (s.type == type && std::strcmp(s.id, id) == 0) return &s;
  }
  return nullptr;
}

// Takes a pattern's name or its number as text; 0 means no pattern. "3" gives 3, but "3x" gives 0,
// since the whole text must be a number.
std::int32_t PatternCode(const char* text) {
  if (!text) return 0;
  for (int k = 0; k < wipe::kPatternCount; ++k) {
    if (std::strcmp(text, wipe::kPatternNames[k]) == 0) return wipe::kFirstPattern + k;
  }
  char* end = nullptr;
  const long code = std::strtol(text, &end, 10);
  // The last comparison rejects numbers that fit only a wider long: 4294967299 would otherwise be
  // cut to 3 and pass as a pattern.
  if (end == text || *end != '\0' || !wipe::IsWipeType(static_cast<std::int32_t>(code)) ||
      code != static_cast<std::int32_t>(code)) {
    return 0;
  }
  return static_cast<std::int32_t>(code);
}

std::uint32_t ColourSetting(mlt_properties properties, const char* name) {
  const char* text = mlt_properties_get(properties, name);
  // Unset, empty and "none" all give black, which the cross fade takes as its plain blend.
  if (!text || !*text || std::strcmp(text, "none") == 0) return 0;
  const mlt_color c = mlt_properties_get_color(properties, name);
  return ColourOf(c.r, c.g, c.b);
}

// The editors' settings are the service's properties; the record's own
// lengths do not apply, since the host's in and out points make the span.
void SetDefaults(const Service& service, mlt_properties properties) {
  // A native transition without this is skipped silently.
  if (service.type == mlt_service_transition_type) {
    mlt_properties_set_int(properties, "_transition_type", 1);
  }
  for (const Setting& s : service.described->settings) {
    if (!s.editors) continue;
    // A preset's value goes before the default text; a negative preset means the service has none.
    if (s.load && service.described->preset && service.preset >= 0) {
      const double value = s.load(service.described->preset(service.preset));
      if (s.type == Type::Number || s.type == Type::Seconds) {
        mlt_properties_set_double(properties, s.name, value);
      } else {
        mlt_properties_set_int(properties, s.name, static_cast<int>(value));
      }
    } else if (s.defaultText) {
      mlt_properties_set(properties, s.name, s.defaultText);
    }
  }
}

// Must run before SetTimes, which picks seconds or frames by the effect set here.
void ReadSettings(const Service& service, mlt_properties properties, Job* job) {
  job->effect = service.effect;
  // The preset comes first, so that the offered settings overwrite it and the record's other
  // fields keep its values.
  if (service.preset >= 0) LoadPreset(service.preset, &job->watermark);
  for (const Setting& s : service.described->settings) {
    if (!s.editors) continue;
    if (s.store) {
      // A field of the watermark's record.
      const double value =
          s.type == Type::Number || s.type == Type::Seconds
              ? mlt_properties_get_double(properties, s.name)
              : s.type == Type::Flag ? (mlt_properties_get_int(properties, s.name) != 0)
                                     : mlt_properties_get_int(properties, s.name);
      s.store(&job->watermark, value);
    } else if (s.type == Type::Colour) {
      job->colour = ColourSetting(properties, s.name);
    } else if (s.type == Type::Entry) {
      // The wipe's pattern, the one list the editors offer.
      job->pattern = PatternCode(mlt_properties_get(properties, s.name));
    }
  }
}

}  // namespace dravik::adapters::mlt
