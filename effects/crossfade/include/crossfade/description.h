// The cross fade as every table reads it. It shows the fade family's
// dialog, so its settings are the fades' two.
#pragma once

#include "dravik/contract/description.h"
#include "dravik/resources/ids.h"
#include "fade/description.h"

namespace dravik::crossfade {

inline constexpr description::Setting kSettings[] = {
    fade::kDurationSetting,
    {
        .name = "color",
        .formerName = nullptr,
        .type = description::Type::Colour,
        .control = IDC_FADE_SWATCH,
        .title = "Fade color",
        .about = "a colour #RRGGBB the fade passes through",
        .text = "The colour the transition passes through: none, or a colour as #RRGGBB (black "
                "gives the plain blend).",
        // No colour and black are the same plain blend.
        .defaultText = "none",
        .noneAllowed = true,
    },
};

inline constexpr description::Service kServices[] = {{
    .id = "dravik.crossfade",
    .kind = description::ServiceKind::Transition,
    .title = "Video Cross Fade",
    .text = "Blend one video to another over time, the audio with it. With a colour, the picture "
            "passes through it: not at all at the two ends and by one half at the middle. Black, "
            "like none, is the plain blend.",
    .audio = true,
}};

inline constexpr description::Effect kCrossFade{
    .className = "VideoCrossFade",
    .clsid = &CLSID_VideoCrossFade,
    .own = &IID_IVideoCrossFade,
    .shortName = "CrossFade",
    .fullName = "Video Cross Fade",
    .description = "Blend one video to another over time",
    .icon = IDB_CROSSFADE,
    .script = IDR_VIDEOCROSSFADE,
    .listed = true,
    .oneClip = false,
    .begin = description::Offset::MinusDuration,
    .end = description::Offset::MinusDuration,
    .dialog = IDD_FADE,
    .settings = kSettings,
    // Each byte and sample from the bytes at the same place.
    .buffers = {description::Mix(description::Slot::VideoA, description::Slot::VideoB,
                                 description::Slot::OutVideo),
                description::Mix(description::Slot::AudioA, description::Slot::AudioB,
                                 description::Slot::OutAudio)},
    .services = kServices,
};

inline constexpr const description::Effect* kEffects[] = {&kCrossFade};

}  // namespace dravik::crossfade
