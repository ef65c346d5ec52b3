// The fade family as every table reads it: VideoFadeIn and VideoFadeOut,
// and the two settings of the fade dialog, which the cross fade shows too.
#pragma once

#include "dravik/contract/description.h"
#include "dravik/resources/ids.h"

namespace dravik::fade {

// Characters of the duration field the dialog reads on OK.
inline constexpr std::size_t kDurationRead = 127;

// Kept as a constant of its own so that kFadeSettings can take a copy as its first entry. The
// default of 2 seconds is repeated as m_seconds in CFadePropertiesDlg, so change both together.
inline constexpr description::Setting kDurationSetting{
    .name = "duration",
    .formerName = nullptr,
    .type = description::Type::Seconds,
    .control = IDC_FADE_DURATION,
    .title = "Fade duration",
    .about = "the effect's span in seconds; the dialog takes any number",
    .text = "The effect's length in seconds.",
    .unit = "seconds",
    .span = true,
    .editors = false,
    .defaultText = "2",
    .readLength = kDurationRead,
};

// The colour text runs red, green, blue, but the kernels take 0x00BBGGRR: #FF8000 corresponds to
// 0x000080FF. The black default matches the initial m_fadeColor of CVideoFadeBase.
inline constexpr description::Setting kFadeSettings[] = {
    kDurationSetting,
    {
        .name = "color",
        .formerName = nullptr,
        .type = description::Type::Colour,
        .control = IDC_FADE_SWATCH,
        .title = "Fade to/from color",
        .about = "a colour #RRGGBB the fade passes through",
        .text = "The colour, as #RRGGBB.",
        .defaultText = "#000000",
    },
};

// Clip A and its sound alone, each byte and sample on its own.
inline constexpr description::BufferRule kFadeBuffers{
    description::Mix(description::Slot::VideoA, description::Slot::OutVideo),
    description::Mix(description::Slot::AudioA, description::Slot::OutAudio)};

// An array of one, the form the services field of kFadeIn is given. The audio flag goes with the
// AudioA to OutAudio rule in kFadeBuffers.
inline constexpr description::Service kFadeInServices[] = {{
    .id = "dravik.fade_in",
    .kind = description::ServiceKind::Filter,
    .title = "Video Fade In",
    .text = "Fade in a video from a colour (black unless another is chosen) and its audio from "
            "silence, over the filter's length.",
    .audio = true,
}};
inline constexpr description::Service kFadeOutServices[] = {{
    .id = "dravik.fade_out",
    .kind = description::ServiceKind::Filter,
    .title = "Video Fade Out",
    .text = "Fade out a video to a colour (black unless another is chosen) and its audio to "
            "silence, over the filter's length.",
    .audio = true,
}};

// The weight of clip A is curTime / totalTime: 0.5 s into a 2 s span it is 0.25, so a byte of 200
// fading from black comes out as 50.
inline constexpr description::Effect kFadeIn{
    .className = "VideoFadeIn",
    .clsid = &CLSID_VideoFadeIn,
    .own = &IID_IVideoFadeIn,
    .shortName = "FadeIn",
    .fullName = "Video Fade In",
    .description = "Fade in a video from black",
    .icon = IDB_FADEIN,
    .script = IDR_VIDEOFADEIN,
    .listed = true,
    .oneClip = true,
    .begin = description::Offset::Zero,
    .end = description::Offset::Zero,
    .dialog = IDD_FADE,
    .settings = kFadeSettings,
    .buffers = kFadeBuffers,
    .services = kFadeInServices,
};

// Shares the dialog, settings and buffer rule of kFadeIn, but begins at MinusDuration instead of
// Zero. Its weight is 1 - curTime / totalTime: 0.5 s into a 2 s span it is 0.75, and a byte of 200
// fading to black gives 150.
inline constexpr description::Effect kFadeOut{
    .className = "VideoFadeOut",
    .clsid = &CLSID_VideoFadeOut,
    .own = &IID_IVideoFadeOut,
    .shortName = "FadeOut",
    .fullName = "Video Fade Out",
    .description = "Fade out a video to black",
    .icon = IDB_FADEOUT,
    .script = IDR_VIDEOFADEOUT,
    .listed = true,
    .oneClip = true,
    .begin = description::Offset::MinusDuration,
    .end = description::Offset::Zero,
    .dialog = IDD_FADE,
    .settings = kFadeSettings,
    .buffers = kFadeBuffers,
    .services = kFadeOutServices,
};

// Pointers rather than copies: the descriptions are inline variables, so each has one address
// across all translation units.
inline constexpr const description::Effect* kEffects[] = {&kFadeIn, &kFadeOut};

}  // namespace dravik::fade
