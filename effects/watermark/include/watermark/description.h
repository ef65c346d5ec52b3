// The watermark as every table reads it: its dialog's settings, each a
// field of WatermarkSettings whose defaults the five presets hold, and the
// editors' services, one per preset.
#pragma once

#include "dravik/contract/description.h"
#include "dravik/resources/ids.h"
#include "watermark/settings.h"

namespace dravik::watermark {

// In the order of the dialog's list: entry k is preset k.
inline constexpr const char* kPresetNames[kWatermarkPresetCount] = {
    "Watermark Logo", "Spin In", "Spin Out", "Shrink to Center", "Grow from Center"};

// The longest effect the dialog takes: three hours.
inline constexpr double kLongestEffect = 10800.0;

// Turns a member pointer into a plain function over an untyped record, so the settings table can
// hold one function pointer per field whatever the field's type. The record must point to a
// WatermarkSettings; nothing here can check it.
template <auto Field>
double Load(const void* record) {
  // Doubles, 32-bit integers and bool all convert to double without loss, so a value read here and
  // given back to Store for the same field is unchanged.
  return static_cast<double>(static_cast<const WatermarkSettings*>(record)->*Field);
}
// The counterpart of Load: writes one field and leaves the rest of the record alone. It applies no
// range, so the limits in the table have to be enforced by whoever calls it, and a value for an
// integer field must fit 32 bits.
template <auto Field>
void Store(void* record, double value) {
  // Bound by reference so that the assignment below reaches the record; a plain auto would change
  // a local copy.
  auto& field = static_cast<WatermarkSettings*>(record)->*Field;
  // decltype of a reference variable is itself a reference type, which a double cannot be cast to,
  // so the reference is stripped first. Integer fields truncate toward zero (2.9 stores 2, -2.9
  // stores -2), while the bool field takes anything but 0 as true. So 0.5 sets customize but
  // stores 0 in secondIsPrimary.
  field = static_cast<std::remove_reference_t<decltype(field)>>(value);
}

// A fraction of the frame, 0 to 1, as every opacity, size and placement is.
inline constexpr description::Setting Fraction(const char* name, int control, const char* title,
                                               const char* text, double (*load)(const void*),
                                               void (*store)(void*, double)) {
  // load and store must be instantiated for the same field; their types are the same for every
  // field, so the compiler accepts a mismatched pair. The limits here only describe the setting,
  // but Animate also clamps each interpolated opacity, size and placement to 0..1. The designators
  // must stay in the order in which Setting declares its members.
  return {.name = name,
          .formerName = nullptr,
          .type = description::Type::Number,
          .control = control,
          .title = title,
          .about = "a number from 0 to 1",
          .text = text,
          .ranged = true,
          .min = 0,
          .max = 1,
          .load = load,
          .store = store};
}

// A signed count of whole turns over the animation. Animate feeds it to a cosine, so 2 and -2 draw
// alike, and a negative cosine mirrors the picture. With 2 turns, a quarter of the way through
// gives cos(pi) = -1: full size, mirrored.
inline constexpr description::Setting Turns(const char* name, int control, const char* title,
                                            const char* text, double (*load)(const void*),
                                            void (*store)(void*, double)) {
  // Unlike Fraction this leaves .ranged, .min and .max unset. The panel limits of -100 and 100 are
  // separate members and do not make the setting a ranged one, in keeping with the "no range"
  // wording.
  return {.name = name,
          .formerName = nullptr,
          .type = description::Type::Integer,
          .control = control,
          .title = title,
          .about = "a whole number, no range",
          .text = text,
          .panelMin = -100,
          .panelMax = 100,
          .load = load,
          .store = store};
}

using S = WatermarkSettings;

// One row per setting, tying its name, dialog control and texts to a field of the record. The
// preset row has no load or store because it selects a whole record instead of one field; its
// entry index is also the index into g_watermarkPresets, counting from 0. fade_duration refers to
// total_duration by its name string, so renaming that row means changing .maxSetting too. The
// record's effectIndex has no row of its own.
inline constexpr description::Setting kSettings[] = {
    {
        .name = "preset",
        .formerName = nullptr,
        .type = description::Type::Entry,
        .control = IDC_WATERMARK_EFFECT,
        .title = "description::Effect",
        .about = "the animation, by name (any case) or number; choosing one sets every field below",
        .takes = "an effect name or its index 0 to 4",
        .text = "The ready-made animation whose values every field starts from.",
        .editors = false,
        .entries = kPresetNames,
        .firstCode = 0,
        .defaultText = kPresetNames[0],
    },
    {
        .name = "customize",
        .formerName = nullptr,
        .type = description::Type::Flag,
        .control = IDC_WATERMARK_CUSTOMIZE,
        .title = "Customize watermark properties",
        .about = "0 or 1: whether the dialog opens with every field shown",
        .text = "Whether the dialog opens with every field shown; drawing ignores it.",
        .editors = false,
        .load = Load<&S::customize>,
        .store = Store<&S::customize>,
    },
    Fraction("alpha1", IDC_WATERMARK_ALPHA1, "Start opacity",
             "Opacity of the drawn clip at the start of the animation.", Load<&S::alpha1>,
             Store<&S::alpha1>),
    Fraction("alpha2", IDC_WATERMARK_ALPHA2, "End opacity",
             "Opacity of the drawn clip at the end of the animation.", Load<&S::alpha2>,
             Store<&S::alpha2>),
    Fraction("scale1", IDC_WATERMARK_SCALE1, "Start size",
             "Size at the start, as a fraction of the frame.", Load<&S::scale1>, Store<&S::scale1>),
    Fraction("scale2", IDC_WATERMARK_SCALE2, "End size",
             "Size at the end, as a fraction of the frame.", Load<&S::scale2>, Store<&S::scale2>),
    Fraction("center1x", IDC_WATERMARK_CENTER1_X, "Start X",
             "Placement at the start: 0 is the left edge, 1 the right edge.", Load<&S::center1X>,
             Store<&S::center1X>),
    Fraction("center1y", IDC_WATERMARK_CENTER1_Y, "Start Y",
             "Placement at the start: 0 is the bottom, 1 the top.", Load<&S::center1Y>,
             Store<&S::center1Y>),
    Fraction("center2x", IDC_WATERMARK_CENTER2_X, "End X",
             "Placement at the end: 0 is the left edge, 1 the right edge.", Load<&S::center2X>,
             Store<&S::center2X>),
    Fraction("center2y", IDC_WATERMARK_CENTER2_Y, "End Y",
             "Placement at the end: 0 is the bottom, 1 the top.", Load<&S::center2Y>,
             Store<&S::center2Y>),
    Turns("rotationx", IDC_WATERMARK_ROTATION_X, "Turns about the vertical line",
          "Whole turns that narrow and mirror the width over the animation.", Load<&S::rotationX>,
          Store<&S::rotationX>),
    Turns("rotationy", IDC_WATERMARK_ROTATION_Y, "Turns about the horizontal line",
          "Whole turns that narrow and mirror the height over the animation.", Load<&S::rotationY>,
          Store<&S::rotationY>),
    {
        .name = "fade_duration",
        .formerName = "fade-duration",
        .type = description::Type::Number,
        .control = IDC_WATERMARK_FADE_DURATION,
        .title = "Animation length",
        .about = "seconds from 0 to total_duration",
        .text = "Seconds the animation takes; it then holds its end. A span shorter than this "
                "compresses the animation into the span.",
        .ranged = true,
        .min = 0,
        // The span bounds it in the dialog; an editor's span is its own,
        // so its control offers up to the longest span.
        .max = kLongestEffect,
        .maxSetting = "total_duration",
        .unit = "seconds",
        .load = Load<&S::fadeDuration>,
        .store = Store<&S::fadeDuration>,
    },
    {
        .name = "total_duration",
        .formerName = "total-duration",
        .type = description::Type::Number,
        .control = IDC_WATERMARK_TOTAL_DURATION,
        .title = "Total duration",
        .about = "seconds from 0 to 10800, the effect's span",
        .text = "The effect's length in seconds.",
        .ranged = true,
        .min = 0,
        .max = kLongestEffect,
        .unit = "seconds",
        .span = true,
        .editors = false,
        .load = Load<&S::totalDuration>,
        .store = Store<&S::totalDuration>,
    },
    {
        .name = "second_is_primary",
        .formerName = "second-is-primary",
        .type = description::Type::Flag,
        .control = IDC_WATERMARK_SECOND_IS_PRIMARY,
        .title = "Draw clip A over clip B",
        .about = "0 or 1",
        .text = "When set, the second clip is the background and the first is drawn over it.",
        .load = Load<&S::secondIsPrimary>,
        .store = Store<&S::secondIsPrimary>,
        .filterTitle = "Draw the video over the logo",
    },
};

// The logo the watermark filter draws: clip B of the effect.
inline constexpr description::Setting kLogo{
    .name = "resource",
    .formerName = nullptr,
    .type = description::Type::File,
    .control = 0,
    .title = "Logo",
    .about = "the image or clip drawn over the video",
    .text = "The image or clip drawn over the video.",
    .argument = true,
};

// Each .preset is an index into g_watermarkPresets, not the position in this list, and the texts
// restate that record's values, so the two must change together. Presets 2 and 3 set
// secondIsPrimary: clip A is drawn over B and ends at size 0, which leaves B. Presets 1 and 4 end
// with B opaque at full size. For preset 0 in a 1920x1080 frame, Place gives a 480x270 rectangle
// at column 1296, row 81.
inline constexpr description::Service kServices[] = {
    {.id = "dravik.spin_in",
     .kind = description::ServiceKind::Transition,
     .title = "Spin In",
     .text = "Clip B grows from nothing at the top left corner to the full frame at the centre, "
             "fading in and spinning two turns about its horizontal middle line; ends as clip B "
             "alone.",
     .audio = false,
     .preset = 1},
    {.id = "dravik.spin_out",
     .kind = description::ServiceKind::Transition,
     .title = "Spin Out",
     .text = "Clip A shrinks over clip B from the full frame at the centre to nothing at the "
             "bottom right corner, fading out and spinning two turns; ends as clip B alone.",
     .audio = false,
     .preset = 2},
    {.id = "dravik.shrink_to_center",
     .kind = description::ServiceKind::Transition,
     .title = "Shrink to Center",
     .text = "Clip A shrinks over clip B from the full frame to nothing at the centre while "
             "fading out; ends as clip B alone.",
     .audio = false,
     .preset = 3},
    {.id = "dravik.grow_from_center",
     .kind = description::ServiceKind::Transition,
     .title = "Grow from Center",
     .text = "Clip B grows over clip A from nothing at the centre to the full frame while fading "
             "in; ends as clip B alone.",
     .audio = false,
     .preset = 4},
    {.id = "dravik.watermark_logo",
     .kind = description::ServiceKind::Filter,
     .title = "Watermark Logo",
     .text = "Draws a logo (an image or a clip) over the video at a quarter of its size, near the "
             "right edge and the bottom, fading in from invisible to half opacity over three "
             "seconds.",
     .audio = false,
     .preset = 0,
     .resource = &kLogo},
};

// The index must be 0 to 4, as it is not checked. The result points into the constant preset
// table, so it stays valid for the whole run but must be copied before editing. Load can read it
// directly, while Store takes a non-const pointer and so does not accept it.
inline const void* Preset(int index) { return &g_watermarkPresets[index]; }

// Joins the settings, services and preset lookup into one description. Load, Store and Preset
// exchange records as untyped pointers, so all three have to keep meaning WatermarkSettings. In
// .buffers the 3 is the number of slots listed before it and must follow any change to that list.
// The slots name clips A and B by position; which one is the background is settled per record by
// secondIsPrimary.
inline constexpr description::Effect kWatermark{
    .className = "VideoWatermark",
    .clsid = &CLSID_VideoWatermark,
    .own = &IID_IVideoWatermark,
    .shortName = "Watermark",
    .fullName = "Video Watermark",
    .description = "Add a watermark icon",
    .icon = IDB_WATERMARK,
    .script = IDR_VIDEOWATERMARK,
    .listed = true,
    .oneClip = false,
    .begin = description::Offset::MinusDuration,
    .end = description::Offset::MinusDuration,
    .dialog = IDD_WATERMARK,
    .settings = kSettings,
    // The primary frame (clip A, or B when the roles swap) is read first;
    // the sound is clip A's alone.
    .buffers = {{{description::Slot::VideoA, description::Slot::VideoB,
                  description::Slot::OutVideo},
                 3,
                 description::Size::AfterBuffers,
                 description::Lengths::Background},
                description::Mix(description::Slot::AudioA, description::Slot::OutAudio)},
    .services = kServices,
    .preset = Preset,
};

// Holds addresses, not copies. As kWatermark is an inline variable, it is one object with the same
// address in every source file that includes this header.
inline constexpr const description::Effect* kEffects[] = {&kWatermark};

}  // namespace dravik::watermark
