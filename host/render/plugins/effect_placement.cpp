/*
 * Asks an effect for its type and timing and fills in the placement that a timeline is planned
 * from. The type comes from a second interface of the same object, IDRPluginInfo; duration and
 * offsets come from the effect itself.
 */
#include "plugins/effect_placement.h"

#include <cmath>

#include "dravik/platform/com_ptr.h"
#include "plugins/status_text.h"

namespace dravik::render {

bool QueryPlacement(IDRVideoEffectPlugin* effect, EffectPlacement* placement, std::string* error) {
  ComPtr<IDRPluginInfo> info;
  HRESULT hr = effect->QueryInterface(IID_IDRPluginInfo, info.PutVoid());
  GUID type = PluginTypeTwoClip;
  if (SUCCEEDED(hr)) hr = info->GetPluginType(&type);
  if (FAILED(hr)) {
    *error = "the effect does not tell its plug-in type (" + HexStatus(hr) + ")";
    return false;
  }
  // Every type other than one-clip counts as two-clip.
  placement->twoClip = !(type == PluginTypeOneClip);
  double d = 0, begin = 0;
  // An effect may leave the end offset unwritten; that shows as NaN.
  double end = std::nan("");
  hr = effect->GetDuration(&d);
  if (SUCCEEDED(hr)) hr = effect->GetEffectBeginOffset(&begin);
  if (SUCCEEDED(hr)) hr = effect->GetEffectEndOffset(&end);
  if (FAILED(hr)) {
    *error = "the effect does not tell its duration and offsets (" + HexStatus(hr) + ")";
    return false;
  }
  // Timing is stored only once all three calls have succeeded; twoClip is already set by then.
  placement->duration = d;
  placement->beginOffset = begin;
  placement->endOffset = end;
  return true;
}

}  // namespace dravik::render
