// The catalogue of the seven effects: identity, icon and plug-in type.
#pragma once

#include "dravik/contract/interfaces.h"

namespace dravik {

struct CatalogueEntry {
  const char* className;     // "VideoCrossFade"
  const CLSID* clsid;
  const char* shortName;     // "CrossFade"
  const char* fullName;      // "Video Cross Fade"
  const char* description;
  unsigned iconBitmap;       // bitmap resource number
  const GUID* pluginType;    // PluginTypeOneClip or PluginTypeTwoClip
};

enum class EffectKind { CrossFade, FadeIn, FadeOut, Overlay, ChromaKey, Wipe, Watermark };

inline constexpr const char* kCompanyName = "Tamberlin Inc.";

extern const CatalogueEntry PluginCatalogue[7];
const CatalogueEntry& CatalogueFor(EffectKind kind);

}  // namespace dravik
