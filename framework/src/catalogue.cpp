/*
 * Keeps one table row per video effect, with its class id, names, description, resource number and
 * one-clip or two-clip plugin type, and finds a row by effect kind.
 */
#include "dravik/framework/catalogue.h"

namespace dravik {

const CatalogueEntry PluginCatalogue[7] = {
    {"VideoCrossFade", &CLSID_VideoCrossFade, "CrossFade", "Video Cross Fade",
     "Blend one video to another over time", 202, &PluginTypeTwoClip},
    {"VideoFadeIn", &CLSID_VideoFadeIn, "FadeIn", "Video Fade In", "Fade in a video from black",
     203, &PluginTypeOneClip},
    {"VideoFadeOut", &CLSID_VideoFadeOut, "FadeOut", "Video Fade Out", "Fade out a video to black",
     204, &PluginTypeOneClip},
    {"VideoOverlay", &CLSID_VideoOverlay, "Overlay", "Video Overlay",
     "Overlay one visual source over another", 205, &PluginTypeTwoClip},
    {"VideoChromaKey", &CLSID_VideoChromaKey, "ChromaKey", "Video Chroma Key",
     "Blend one video with another", 206, &PluginTypeTwoClip},
    {"VideoWipe", &CLSID_VideoWipe, "VideoWipe", "Video Wipe",
     "Transition from one video to another", 207, &PluginTypeTwoClip},
    {"VideoWatermark", &CLSID_VideoWatermark, "Watermark", "Video Watermark",
     "Add a watermark icon", 215, &PluginTypeTwoClip},
};

const CatalogueEntry& CatalogueFor(EffectKind kind) {
  // The kind's value is the row number, so EffectKind and the table must keep the same order: 3
  // gives the VideoOverlay row. Values outside 0 to 6 have no row.
  return PluginCatalogue[static_cast<int>(kind)];
}

}  // namespace dravik
