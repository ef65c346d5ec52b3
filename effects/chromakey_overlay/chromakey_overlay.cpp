#include "chromakey_overlay/chromakey_overlay.h"

#include "chromakey_overlay/description.h"
#include "chromakey_overlay/step.h"
#include "dravik/framework/media.h"
#include "dravik/framework/module_state.h"
#include "dravik/platform/runtime.h"
#include "dravik/resources/ids.h"

namespace dravik {

namespace {

// The effect entry's icon of these two classes comes from its own bitmap,
// made straight into the caller's reference rather than the held picture.
// The module holds neither bitmap, so this answers 0xB1000003 in practice.
HRESULT EntryIconFromBitmap(unsigned bitmapId, IUnknown** icon) {
  if (!icon) return E_POINTER;
  platform::ResourceScope scope(ModuleInstance());
  *icon = nullptr;
  IPicture* picture = nullptr;
  const HRESULT hr = MakeIconPicture(bitmapId, &picture);
  *icon = picture;
  return hr;
}

constexpr unsigned kChromaKeyEntryBitmap = IDB_CHROMAKEY_ENTRY;
constexpr unsigned kOverlayEntryBitmap = IDB_OVERLAY_ENTRY;

}  // namespace

CVideoChromaKey::CVideoChromaKey() : EffectClass(chromakey::kChromaKey) {}

// The bytes are reached through HostSampleBuffer like every other effect
// does: calling it on the objects as passed would pick an arbitrary slot of
// whatever interface the host handed over. Both frames are taken to hold
// clip A's 3 x W x H bytes.
HRESULT CVideoChromaKey::Process(const FrameObjects& objects, float curTime) {
  const chromakey::Step step(curTime, m_totalTime);
  return RunSteps(
      m_described.buffers, objects,
      [&](const VideoBuffers& v) { step.Video(v[0].data, v.Output().data, v.size.bytes); },
      [](const AudioBlocks&) {});
}

HRESULT CVideoChromaKey::EffectEntryIcon(IUnknown** icon) {
  return EntryIconFromBitmap(kChromaKeyEntryBitmap, icon);
}

CVideoOverlay::CVideoOverlay() : EffectClass(chromakey::kOverlay) {}

// The overlay touches no buffer.
HRESULT CVideoOverlay::Process(const FrameObjects&, float) { return S_OK; }

HRESULT CVideoOverlay::EffectEntryIcon(IUnknown** icon) {
  return EntryIconFromBitmap(kOverlayEntryBitmap, icon);
}

HRESULT CreateVideoChromaKey(IUnknown* outer, REFIID iid, void** out) {
  return CreateObject<CVideoChromaKey>(outer, iid, out);
}

HRESULT CreateVideoOverlay(IUnknown* outer, REFIID iid, void** out) {
  return CreateObject<CVideoOverlay>(outer, iid, out);
}

}  // namespace dravik
