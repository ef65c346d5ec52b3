#include "generic.h"

namespace dravik::module {

const InterfaceEntry CDRPluginInfo::kInterfaces[] = {
    {&IID_IDRPluginInfo, &CastTo<CDRPluginInfo, IDRPluginInfo>},
    {&IID_IDispatch, &CastTo<CDRPluginInfo, IDRPluginInfo>},
    {nullptr, nullptr},
};

const InterfaceEntry CDRVideoEffectPlugin::kInterfaces[] = {
    {&IID_IDRVideoEffectPlugin, &CastTo<CDRVideoEffectPlugin, IDRVideoEffectPlugin>},
    {&IID_IDispatch, &CastTo<CDRVideoEffectPlugin, IDRVideoEffectPlugin>},
    {nullptr, nullptr},
};

HRESULT CreateDRPluginInfo(IUnknown* outer, REFIID iid, void** out) {
  return CreateObject<CDRPluginInfo>(outer, iid, out);
}

HRESULT CreateDRVideoEffectPlugin(IUnknown* outer, REFIID iid, void** out) {
  return CreateObject<CDRVideoEffectPlugin>(outer, iid, out);
}

}  // namespace dravik::module
