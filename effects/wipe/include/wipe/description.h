// The wipe as every table reads it; the thirteen pattern names stand here
// and in the dialog template's list only.
#pragma once

#include "dravik/contract/description.h"
#include "dravik/resources/ids.h"
#include "wipe/kernels.h"

namespace dravik::wipe {

// In the order of the dialog's list: pattern code k + 1 is entry k.
inline constexpr const char* kPatternNames[] = {
    "Left To Right",          "Right To Left",    "Top To Bottom", "Bottom To Top",
    "Circle From Center",     "Circle To Center", "Checkerboard",  "Horizontal Ventian Blind",
    "Vertical Ventian Blind", "Horizontal Part",  "Vertical Part", "Clockwise Dial",
    "Counter-CW Dial",
};
inline constexpr int kPatternCount = sizeof kPatternNames / sizeof kPatternNames[0];
inline constexpr int kFirstPattern = kLeftToRight;
// The codes are the kernels' (IsWipeType, the one check of the range).
static_assert(kFirstPattern + kPatternCount - 1 == kCounterClockwiseDial);

// Characters of the duration field the dialog reads on OK.
inline constexpr std::size_t kDurationRead = 63;

inline constexpr description::Setting kSettings[] = {
    {
        .name = "duration",
        .formerName = nullptr,
        .type = description::Type::Seconds,
        .control = IDC_WIPE_DURATION,
        .title = "Duration",
        .about = "the effect's span in seconds; the dialog takes any number",
        .text = "The effect's length in seconds.",
        .unit = "seconds",
        .span = true,
        .editors = false,
        .defaultText = "2",
        .readLength = kDurationRead,
    },
    {
        .name = "pattern",
        .formerName = "type",
        .type = description::Type::Entry,
        .control = IDC_WIPE_TYPE,
        .title = "Type",
        .about = "the pattern, by name (any case) or number",
        .takes = "a pattern name or its code 1 to 13",
        .text = "The pattern, by name or by its number in this list (1 to 13).",
        .entries = kPatternNames,
        .firstCode = kFirstPattern,
        .defaultText = kPatternNames[0],
        .argument = true,
    },
};

inline constexpr description::Service kServices[] = {{
    .id = "dravik.wipe",
    .kind = description::ServiceKind::Transition,
    .title = "Video Wipe",
    .text = "Transition from one video to another along one of thirteen patterns; the audio is "
            "cross-faded.",
    .audio = true,
}};

inline constexpr description::Effect kWipe{
    .className = "VideoWipe",
    .clsid = &CLSID_VideoWipe,
    .own = &IID_IVideoWipe,
    .shortName = "VideoWipe",
    .fullName = "Video Wipe",
    .description = "Transition from one video to another",
    .icon = IDB_WIPE,
    .script = IDR_VIDEOWIPE,
    .listed = true,
    .oneClip = false,
    .begin = description::Offset::MinusDuration,
    .end = description::Offset::MinusDuration,
    .dialog = IDD_WIPE,
    .settings = kSettings,
    // Only clip A's size is reported; every frame must hold that frame.
    .buffers = {{{description::Slot::VideoA, description::Slot::VideoB,
                  description::Slot::OutVideo},
                 3,
                 description::Size::AfterBuffers,
                 description::Lengths::FrameOfA},
                description::Mix(description::Slot::AudioA, description::Slot::AudioB,
                                 description::Slot::OutAudio)},
    .services = kServices,
};

inline constexpr const description::Effect* kEffects[] = {&kWipe};

}  // namespace dravik::wipe
