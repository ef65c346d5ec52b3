// The frei0r entry points, shared by every plug-in of the pack.
#include "plugin.h"

// The header declares the entry points without C linkage for C++.
extern "C" {
#include <frei0r.h>
}

#include <cmath>
#include <new>

#include "adapters/layout.h"

namespace dravik::adapters::frei0r {
namespace {

// The colour is held twice: as the floats the host set, so that f0r_get_param_value returns them
// unrounded, and packed in `settings` for Run. f0r_set_param_value must update both together. The
// size stays as f0r_construct was given it.
struct Instance {
  unsigned width;
  unsigned height;
  Settings settings;
  f0r_param_color_t colour{0, 0, 0};
};

enum Param { kPosition = 0, kColour = 1 };

// `position` comes first and the colour last, so a plug-in without a colour just reports one
// parameter fewer and no index shifts.
int ParamCount() { return kPlugin.hasColour ? 2 : 1; }

// frei0r colours are 0..1 per channel; 8-bit channels round to nearest.
unsigned ChannelByte(float c) {
  // Written as a negation so that NaN, which fails every comparison, gives 0 too. For the rest,
  // 0.5 becomes 127.5, which lround takes to 128.
  if (!(c > 0.0f)) return 0;
  if (c >= 1.0f) return 255;
  return static_cast<unsigned>(std::lround(static_cast<double>(c) * 255.0));
}

}  // namespace
}  // namespace dravik::adapters::frei0r

using namespace dravik::adapters::frei0r;

#define DRAVIK_F0R_EXPORT extern "C" __attribute__((visibility("default")))

DRAVIK_F0R_EXPORT int f0r_init() { return 1; }

DRAVIK_F0R_EXPORT void f0r_deinit() {}

DRAVIK_F0R_EXPORT void f0r_get_plugin_info(f0r_plugin_info_t* info) {
  info->name = kPlugin.name;
  info->author = "Dravik";
  // The type decides which entry point the host calls: f0r_update2 with two frames for a mixer,
  // f0r_update with one for a filter.
  info->plugin_type =
      kPlugin.effect == Effect::kCrossFade ? F0R_PLUGIN_TYPE_MIXER2 : F0R_PLUGIN_TYPE_FILTER;
  info->color_model = F0R_COLOR_MODEL_RGBA8888;
  info->frei0r_version = FREI0R_MAJOR_VERSION;
  info->major_version = 1;
  info->minor_version = 0;
  info->num_params = ParamCount();
  info->explanation = kPlugin.explanation;
}

DRAVIK_F0R_EXPORT void f0r_get_param_info(f0r_param_info_t* info, int index) {
  switch (index) {
    case kPosition:
      info->name = "position";
      info->type = F0R_PARAM_DOUBLE;
      info->explanation = "Progress through the effect: 0 at its start, 1 at its end";
      break;
    case kColour:
      info->name = "color";
      info->type = F0R_PARAM_COLOR;
      info->explanation = kPlugin.effect == Effect::kCrossFade
                              ? "The colour the transition passes through; black for none"
                              : "The colour faded from or to";
      break;
  }
}

DRAVIK_F0R_EXPORT f0r_instance_t f0r_construct(unsigned width, unsigned height) {
  // A failed allocation returns null, as no exception may cross the C interface.
  return new (std::nothrow) Instance{width, height, {}, {0, 0, 0}};
}

DRAVIK_F0R_EXPORT void f0r_destruct(f0r_instance_t instance) {
  delete static_cast<Instance*>(instance);
}

DRAVIK_F0R_EXPORT void f0r_set_param_value(f0r_instance_t instance, f0r_param_t param,
                                           int index) {
  auto* self = static_cast<Instance*>(instance);
  if (index == kPosition) {
    self->settings.position = *static_cast<const f0r_param_double*>(param);
  } else if (index == kColour && kPlugin.hasColour) {
    self->colour = *static_cast<const f0r_param_color_t*>(param);
    // Red lands in the low byte: 1, 0.5, 0 gives 0x000080FF. Run swaps red and blue itself, so the
    // colour must not be swapped here.
    self->settings.colour = dravik::adapters::ColourOf(
        ChannelByte(self->colour.r), ChannelByte(self->colour.g), ChannelByte(self->colour.b));
  }
}

DRAVIK_F0R_EXPORT void f0r_get_param_value(f0r_instance_t instance, f0r_param_t param,
                                           int index) {
  auto* self = static_cast<Instance*>(instance);
  if (index == kPosition) {
    *static_cast<f0r_param_double*>(param) = self->settings.position;
  } else if (index == kColour && kPlugin.hasColour) {
    *static_cast<f0r_param_color_t*>(param) = self->colour;
  }
}

DRAVIK_F0R_EXPORT void f0r_update2(f0r_instance_t instance, double, const uint32_t* in1,
                                   const uint32_t* in2, const uint32_t*, uint32_t* out) {
  auto* self = static_cast<Instance*>(instance);
  // Without a frame it needs, the call leaves `out` unwritten. Only the cross fade needs `in2`;
  // f0r_update passes null for it.
  if (!in1 || !out || (kPlugin.effect == Effect::kCrossFade && !in2)) return;
  // The width is widened before the product, so the pixel count is not computed in 32-bit unsigned
  // arithmetic.
  Run(kPlugin.effect, self->settings, reinterpret_cast<const std::uint8_t*>(in1),
      reinterpret_cast<const std::uint8_t*>(in2), reinterpret_cast<std::uint8_t*>(out),
      static_cast<std::size_t>(self->width) * self->height);
}

DRAVIK_F0R_EXPORT void f0r_update(f0r_instance_t instance, double time, const uint32_t* in,
                                  uint32_t* out) {
  f0r_update2(instance, time, in, nullptr, nullptr, out);
}
