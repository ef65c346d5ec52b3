#include "watermark/watermark.h"

#include "dravik/dialogs/properties.h"
#include "dravik/framework/module_state.h"
#include "dravik/platform/runtime.h"

namespace dravik {

const InterfaceEntry CVideoWatermark::kInterfaces[] = {
    {&IID_IPluginEntry, &CastTo<CVideoWatermark, IPluginEntry>},
    {&IID_IEffectEntry, &CastTo<CVideoWatermark, IEffectEntry>},
    {&IID_IDRVideoEffectPlugin, &CastTo<CVideoWatermark, IDRVideoEffectPlugin>},
    {&IID_IDRPluginInfo, &CastTo<CVideoWatermark, IDRPluginInfo>},
    {&IID_IVideoWatermark, &CastTo<CVideoWatermark, IVideoWatermark>},
    {&IID_IDispatch, &CastTo<CVideoWatermark, IVideoWatermark>},
    {nullptr, nullptr},
};

CVideoWatermark::CVideoWatermark()
    : EffectBase(EffectKind::Watermark, OffsetRule::MinusDuration, OffsetRule::MinusDuration) {
  LoadPreset(0, &m_settings);
  m_duration = m_settings.totalDuration;
}

HRESULT CVideoWatermark::GetEffectBeginOffset(double* offset) {
  if (!offset) return E_POINTER;
  *offset = -m_settings.totalDuration;
  return S_OK;
}

HRESULT CVideoWatermark::GetEffectEndOffset(double* offset) {
  if (!offset) return E_POINTER;
  *offset = -m_settings.totalDuration;
  return S_OK;
}

HRESULT CVideoWatermark::Process(IUnknown*, IUnknown*, IUnknown*, IUnknown*, IUnknown*, IUnknown*,
                                 float) {
  return E_NOTIMPL;  // frame step lands with the kernels
}

void CVideoWatermark::RunProperties() { ShowWatermarkProperties(&m_settings, &m_duration); }

HRESULT CreateVideoWatermark(IUnknown* outer, REFIID iid, void** out) {
  return CreateObject<CVideoWatermark>(outer, iid, out);
}

}  // namespace dravik
