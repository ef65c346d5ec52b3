/*
 * Both functions pass outer, iid and out unchanged to CreateObject, naming only the class to make.
 */
#include "generic.h"

namespace dravik::module {

HRESULT CreateDRPluginInfo(IUnknown* outer, REFIID iid, void** out) {
  return CreateObject<CDRPluginInfo>(outer, iid, out);
}

HRESULT CreateDRVideoEffectPlugin(IUnknown* outer, REFIID iid, void** out) {
  return CreateObject<CDRVideoEffectPlugin>(outer, iid, out);
}

}  // namespace dravik::module
