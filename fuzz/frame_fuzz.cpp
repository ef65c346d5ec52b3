// Drives every effect's ProcessFrame with sizes, lengths, progress, missing
// objects, failing host calls and settings taken from the input. Each buffer
// is exactly as long as its object reports, so a sanitizer build catches any
// access outside it; every run also checks that no reference is left held
// and that a failed call wrote no audio.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "chromakey_overlay/chromakey_overlay.h"
#include "crossfade/crossfade.h"
#include "dravik/hostmedia/media_object.h"
#include "dravik/platform/com_ptr.h"
#include "fade/fade.h"
#include "fuzz_target.h"
#include "watermark/watermark.h"
#include "wipe/wipe.h"

namespace dravik::fuzz {
namespace {

// Reads the input front to back; past its end every read gives 0.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  std::uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
  std::uint32_t U32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
    return v;
  }
  float Float() {
    // Mostly ordinary times, sometimes any bit pattern (NaN, infinities).
    const std::uint8_t kind = Byte();
    if (kind < 200) return static_cast<float>(kind % 50) / 10.0f - 0.5f;
    const std::uint32_t bits = U32();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  double Double() {
    const std::uint8_t kind = Byte();
    if (kind < 220) return static_cast<double>(kind) / 100.0 - 0.5;
    std::uint64_t bits = (static_cast<std::uint64_t>(U32()) << 32) | U32();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_pos = 0;
};

constexpr std::size_t kMaxBytes = 1 << 20;

struct Buffer {
  std::vector<std::uint8_t> bytes;
  std::unique_ptr<hostmedia::MediaRef> object;
};

// A media object whose reported length is near the nominal one, or far off.
void MakeBuffer(Reader& in, long nominal, LONG width, LONG height, Buffer* b) {
  b->object = std::make_unique<hostmedia::MediaRef>();
  const std::uint8_t kind = in.Byte();
  long length = nominal;
  if (kind >= 160 && kind < 230) length = nominal + static_cast<int>(in.Byte() % 17) - 8;
  else if (kind >= 230 && kind < 240) length = -static_cast<long>(in.Byte());
  else if (kind >= 240) length = static_cast<long>(in.U32() % (kMaxBytes + 1));
  if (length > static_cast<long>(kMaxBytes)) length = kMaxBytes;
  const bool nullData = kind == 255;
  if (length > 0) b->bytes.resize(static_cast<std::size_t>(length));
  for (std::size_t i = 0; i < b->bytes.size(); ++i) b->bytes[i] = static_cast<std::uint8_t>(i * 7 + kind);
  (*b->object)->SetBuffer(nullData ? nullptr : b->bytes.data(), static_cast<LONG>(length));
  (*b->object)->SetVideoSize(width, height);
  const std::uint8_t fail = in.Byte();
  const HRESULT status = MakeHr(0x80040000u | fail);
  if (fail == 1) (*b->object)->FailQuery(IID_HostSampleBuffer, status);
  if (fail == 2) (*b->object)->FailQuery(IID_HostVideoFormat, status);
  if (fail == 3) (*b->object)->FailGetSampleBuffer(status);
  if (fail == 4) (*b->object)->FailGetVideoSize(status);
}

using CreateFn = HRESULT (*)(IUnknown*, REFIID, void**);
constexpr CreateFn kEffects[] = {CreateVideoCrossFade, CreateVideoFadeIn,  CreateVideoFadeOut,
                                 CreateVideoChromaKey, CreateVideoOverlay, CreateVideoWipe,
                                 CreateVideoWatermark};

void ApplySettings(Reader& in, int effect, IDRVideoEffectPlugin* plugin) {
  switch (effect) {
    case 0: static_cast<CVideoCrossFade*>(plugin)->m_fadeColor = in.U32(); break;
    case 1: static_cast<CVideoFadeIn*>(plugin)->m_fadeColor = in.U32(); break;
    case 2: static_cast<CVideoFadeOut*>(plugin)->m_fadeColor = in.U32(); break;
    case 5: static_cast<CVideoWipe*>(plugin)->m_wipeType = static_cast<int>(in.Byte() % 17) - 2; break;
    case 6: {
      WatermarkSettings& s = static_cast<CVideoWatermark*>(plugin)->m_settings;
      LoadPreset(in.Byte() % kWatermarkPresetCount, &s);
      if (in.Byte() & 1) {
        for (double* d : {&s.alpha1, &s.alpha2, &s.scale1, &s.scale2, &s.center1X, &s.center1Y,
                          &s.center2X, &s.center2Y, &s.fadeDuration, &s.totalDuration}) {
          *d = in.Double();
        }
        s.rotationX = static_cast<LONG>(in.U32());
        s.rotationY = static_cast<int>(in.Byte() % 9) - 4;
        s.secondIsPrimary = in.Byte() & 1;
      }
      break;
    }
    default: break;
  }
}

}  // namespace

int RunOne(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  const int effect = in.Byte() % 7;
  ComPtr<IDRVideoEffectPlugin> plugin;
  if (FAILED(kEffects[effect](nullptr, IID_IDRVideoEffectPlugin, plugin.PutVoid()))) return 0;
  ApplySettings(in, effect, plugin.Get());

  // Mostly small honest frames; sometimes negative or huge sizes.
  LONG width = in.Byte() % 40;
  LONG height = in.Byte() % 30;
  const std::uint8_t sizeKind = in.Byte();
  if (sizeKind > 240) width = -static_cast<LONG>(in.Byte());
  else if (sizeKind > 230) height = static_cast<LONG>(in.U32());
  else if (sizeKind > 220) width = static_cast<LONG>(in.U32() | 0x40000000u);
  const long frameBytes = 3L * (width > 0 ? width : 0) * (height > 0 && height < 100000 ? height : 0);
  const long audioBytes = in.Byte() * 2 + (in.Byte() & 1);

  Buffer media[6];
  for (int i = 0; i < 6; ++i) {
    MakeBuffer(in, i == 2 || i == 3 || i == 5 ? audioBytes : frameBytes, width, height, &media[i]);
  }
  const std::uint8_t missing = in.Byte();
  IUnknown* args[6];
  for (int i = 0; i < 6; ++i) {
    args[i] = (missing >> i) & 1 && missing > 200 ? nullptr : (*media[i].object).Unknown();
  }
  if (in.Byte() & 1) plugin->Start(in.Float(), static_cast<LONG>(in.U32()));
  const float curTime = in.Float();
  const std::vector<std::uint8_t> audioBefore = media[5].bytes;

  const HRESULT hr = plugin->ProcessFrame(args[0], args[1], args[2], args[3], args[4], args[5], curTime, 0);
  if (FAILED(hr) && media[5].bytes != audioBefore) __builtin_trap();  // a failed call wrote audio
  for (const Buffer& b : media) {
    if ((*b.object)->ExtraReferences() != 0) __builtin_trap();  // an interface left held
  }
  return 0;
}

}  // namespace dravik::fuzz
