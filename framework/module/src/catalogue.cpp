/*
 * Holds the seven effects as constant rows, each with its class identifier, texts, bitmap and
 * plug-in type, and hands one out by EffectKind.
 */
#include "dravik/framework/catalogue.h"

#include "dravik/resources/ids.h"

namespace dravik {

// The position of a row is its key: CatalogueFor indexes with the number of the kind, so rows must
// stay in the order of EffectKind's values.
const CatalogueEntry PluginCatalogue[7] = {
    {"VideoCrossFade", &CLSID_VideoCrossFade, "CrossFade", "Video Cross Fade",
     "Blend one video to another over time", IDB_CROSSFADE, &PluginTypeTwoClip},
    {"VideoFadeIn", &CLSID_VideoFadeIn, "FadeIn", "Video Fade In", "Fade in a video from black",
     IDB_FADEIN, &PluginTypeOneClip},
    {"VideoFadeOut", &CLSID_VideoFadeOut, "FadeOut", "Video Fade Out", "Fade out a video to black",
     IDB_FADEOUT, &PluginTypeOneClip},
    {"VideoOverlay", &CLSID_VideoOverlay, "Overlay", "Video Overlay",
     "Overlay one visual source over another", IDB_OVERLAY, &PluginTypeTwoClip},
    {"VideoChromaKey", &CLSID_VideoChromaKey, "ChromaKey", "Video Chroma Key",
     "Blend one video with another", IDB_CHROMAKEY, &PluginTypeTwoClip},
    {"VideoWipe", &CLSID_VideoWipe, "VideoWipe", "Video Wipe",
     "Transition from one video to another", IDB_WIPE, &PluginTypeTwoClip},
    {"VideoWatermark", &CLSID_VideoWatermark, "Watermark", "Video Watermark",
     "Add a watermark icon", IDB_WATERMARK, &PluginTypeTwoClip},
};

// Returns a reference into the table, not a copy. The kind's number must lie between 0 and 6.
const CatalogueEntry& CatalogueFor(EffectKind kind) {
  return PluginCatalogue[static_cast<int>(kind)];
}

}  // namespace dravik
