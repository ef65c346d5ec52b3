#include "chromakey_overlay/chromakey_overlay.h"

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

CVideoChromaKey::CVideoChromaKey()
    : EffectClass(EffectKind::ChromaKey, OffsetRule::Zero, OffsetRule::Unwritten) {}

HRESULT CVideoChromaKey::Process(IUnknown* videoA, IUnknown*, IUnknown*, IUnknown*,
                                 IUnknown* outVideo, IUnknown*, float curTime) {
  if (!videoA || !outVideo) return S_OK;
  HRESULT hr = S_OK;
  ComPtr<HostVideoFormat> formatA, formatOut;
  if (FAILED(hr = QueryVideoFormat(videoA, &formatA))) return hr;
  if (FAILED(hr = QueryVideoFormat(outVideo, &formatOut))) return hr;
  // A's size stands for both frames.
  LONG width = 0;
  LONG height = 0;
  std::size_t frameBytes = 0;
  if (FAILED(hr = GetFrameSize(formatA.Get(), &width, &height, &frameBytes))) return hr;

  // The bytes are reached through HostSampleBuffer like every other effect
  // does: calling it on the objects as passed would pick an arbitrary slot
  // of whatever interface the host handed over.
  StepBuffers<2> frames;
  if (FAILED(hr = frames.Acquire({videoA, outVideo}))) return hr;
  // Both frames are taken to hold 3 x W x H bytes; refuse any that do not.
  if (frames[0].length < frameBytes || frames[1].length < frameBytes) return E_INVALIDARG;

  chromakey::Step(curTime, m_totalTime).Video(frames[0].data, frames[1].data, frameBytes);
  return S_OK;
}

HRESULT CVideoChromaKey::EffectEntryIcon(IUnknown** icon) {
  return EntryIconFromBitmap(kChromaKeyEntryBitmap, icon);
}

CVideoOverlay::CVideoOverlay()
    : EffectClass(EffectKind::Overlay, OffsetRule::Zero, OffsetRule::Unwritten) {}

HRESULT CVideoOverlay::Process(IUnknown*, IUnknown*, IUnknown*, IUnknown*, IUnknown*, IUnknown*,
                               float) {
  return S_OK;
}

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
