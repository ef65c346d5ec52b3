// The chroma key and the overlay as every table reads them. Neither has
// settings or a dialog.
#pragma once

#include "dravik/contract/description.h"
#include "dravik/resources/ids.h"

namespace dravik::chromakey {

inline constexpr description::Service kChromaKeyServices[] = {{
    .id = "dravik.chroma_key",
    .kind = description::ServiceKind::Filter,
    .title = "Video Chroma Key",
    .text = "Brings the video up out of black over the filter's length: each byte is scaled by "
            "the progress. It compares no colours.",
    .audio = false,
}};

inline constexpr description::Effect kChromaKey{
    .className = "VideoChromaKey",
    .clsid = &CLSID_VideoChromaKey,
    .own = &IID_IVideoChromaKey,
    .shortName = "ChromaKey",
    .fullName = "Video Chroma Key",
    .description = "Blend one video with another",
    .icon = IDB_CHROMAKEY,
    .script = IDR_VIDEOCHROMAKEY,
    .listed = false,
    .oneClip = false,
    .begin = description::Offset::Zero,
    .end = description::Offset::Unwritten,
    .dialog = 0,
    .settings = {},
    // Clip A's size stands for both frames, asked before any buffer; no
    // audio step.
    .buffers = {{{description::Slot::VideoA, description::Slot::OutVideo},
                 2,
                 description::Size::BeforeBuffers,
                 description::Lengths::FrameOfA},
                {}},
    .services = kChromaKeyServices,
};

inline constexpr description::Effect kOverlay{
    .className = "VideoOverlay",
    .clsid = &CLSID_VideoOverlay,
    .own = &IID_IVideoOverlay,
    .shortName = "Overlay",
    .fullName = "Video Overlay",
    .description = "Overlay one visual source over another",
    .icon = IDB_OVERLAY,
    .script = IDR_VIDEOOVERLAY,
    .listed = false,
    .oneClip = false,
    .begin = description::Offset::Zero,
    .end = description::Offset::Unwritten,
    .dialog = 0,
    .settings = {},
    // It touches no buffer.
    .buffers = {},
    .services = {},
};

inline constexpr const description::Effect* kEffects[] = {&kChromaKey, &kOverlay};

}  // namespace dravik::chromakey
