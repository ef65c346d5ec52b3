// How dravik-render reaches the effects: as any host does, through the
// registry and component creation; when the module is not registered, by
// loading the module it was built with and calling its DllGetClassObject.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dravik/contract/interfaces.h"
#include "dravik/platform/com_ptr.h"
#include "plugins/status_text.h"

namespace dravik::render {

struct EffectDescriptor {
  std::string className;  // "VideoWipe"
  std::string shortName;  // "VideoWipe", "CrossFade", ...
  std::string fullName;   // "Video Wipe"
  CLSID clsid;
  bool listed = true;  // in the registry's plug-in list (or the five it holds)
};

// The effects the host can offer: the plug-in list of the registry, or the
// five listed effects of the built module when it is not registered, plus
// the chroma key and the overlay, which the module has but does not list.
std::vector<EffectDescriptor> KnownEffects();

// Creates the effect named by its class name or its short name, in any
// case. On failure returns the status and sets `error` to one clear line;
// throws UsageError for a name no effect has, with the likely one.
HRESULT CreateEffect(const std::string& name, ComPtr<IDRVideoEffectPlugin>* out,
                     std::string* error);

// The module this program was built with, or $DRAVIK_MODULE.
std::string BuiltModulePath();

// Names as users type them, in any case: "videowipe" is "VideoWipe".
bool SameName(std::string_view a, std::string_view b);

// The text of a string the module handed out, which is then freed with the
// task allocator; "" for none.
std::string TakeTaskString(BSTR s);

}  // namespace dravik::render
