// The six host objects of one ProcessFrame call of a family, each buffer
// followed by guard bytes that lie past the length its object reports, so
// that a write or read beyond what the host handed over shows.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "families.h"

namespace dravik::testing {

constexpr LONG kWidth = 4, kHeight = 2;
constexpr std::size_t kSamples = 6;
constexpr LONG kFrameBytes = 3 * kWidth * kHeight;
constexpr LONG kBlockBytes = 2 * kSamples;
constexpr std::size_t kGuardBytes = 4;
// Each slot's guard bytes differ, so that bytes copied from past the end
// of an input into past the end of the output show as well.
constexpr BYTE GuardOf(int slot) { return static_cast<BYTE>(0xE0 + slot); }
// A span of 2 seconds, and a time inside it where every step changes its
// output.
constexpr float kSpan = 2.0f, kTime = 0.7f;

struct GuardedBuffer {
  GuardedBuffer(const char* name, LONG length, unsigned seed, BYTE guard, hostmedia::CallLog* log)
      : bytes(static_cast<std::size_t>(length) + kGuardBytes, guard), object(name, log) {
    for (LONG i = 0; i < length; ++i) bytes[i] = static_cast<BYTE>((i * 31 + seed * 17 + 5) & 0xFF);
    object->SetBuffer(bytes.data(), length);
  }
  std::vector<BYTE> bytes;
  hostmedia::MediaRef object;
};

class FrameCall {
 public:
  explicit FrameCall(hostmedia::CallLog* log = nullptr) {
    for (int s = 0; s < kSlots; ++s) {
      m_buffers[s] = std::make_unique<GuardedBuffer>(SlotName(s), IsVideo(s) ? kFrameBytes : kBlockBytes,
                                                     11 + 7 * s, GuardOf(s), log);
      if (IsVideo(s)) m_buffers[s]->object->SetVideoSize(kWidth, kHeight);
      m_initial[s] = m_buffers[s]->bytes;
    }
  }

  hostmedia::MediaObject& Object(int slot) { return *m_buffers[slot]->object; }
  BYTE* Data(int slot) { return m_buffers[slot]->bytes.data(); }
  // The whole buffer, its guard bytes included.
  const std::vector<BYTE>& Bytes(int slot) const { return m_buffers[slot]->bytes; }
  const std::vector<BYTE>& Initial(int slot) const { return m_initial[slot]; }
  LONG Length(int slot) const { return IsVideo(slot) ? kFrameBytes : kBlockBytes; }

  // The objects in `present` passed, null for the others.
  HRESULT Run(IDRVideoEffectPlugin* effect, std::array<bool, kSlots> present, float curTime = kTime) {
    IUnknown* a[kSlots];
    for (int s = 0; s < kSlots; ++s) a[s] = present[s] ? m_buffers[s]->object.Unknown() : nullptr;
    return effect->ProcessFrame(a[kVideoA], a[kVideoB], a[kAudioA], a[kAudioB], a[kOutVideo],
                                a[kOutAudio], curTime, 21);
  }

  // Every interface obtained from the objects released, and nothing
  // written or read past any buffer's reported length.
  void ExpectBalancedAndInside() {
    for (int s = 0; s < kSlots; ++s) {
      EXPECT_EQ(m_buffers[s]->object->ExtraReferences(), 0) << "references left on " << SlotName(s);
      const auto& b = m_buffers[s]->bytes;
      EXPECT_EQ(std::vector<BYTE>(b.end() - kGuardBytes, b.end()), std::vector<BYTE>(kGuardBytes, GuardOf(s)))
          << "written past the end of " << SlotName(s);
    }
  }

 private:
  std::array<std::unique_ptr<GuardedBuffer>, kSlots> m_buffers;
  std::array<std::vector<BYTE>, kSlots> m_initial;
};

constexpr std::array<bool, kSlots> kAllPresent = {true, true, true, true, true, true};

// A new object of the row with the row's settings (after `variant`'s).
inline Effect MakeEffect(const Family& f, const Variant* variant = nullptr) {
  Effect fx{f.create};
  if (variant && variant->apply) variant->apply(fx.plugin.Get());
  f.configure(fx.plugin.Get());
  return fx;
}

// What one call of a row left: its status, the two outputs and the host
// calls it made.
struct Outcome {
  HRESULT hr = E_UNEXPECTED;
  std::vector<BYTE> video, audio;
  std::vector<std::string> log;
};

// One started call of the row with every object, after `arm` has set up
// the host's side; `present` drops objects.
inline Outcome RunFamily(const Family& f, const std::function<void(FrameCall&)>& arm = nullptr,
                         std::array<bool, kSlots> present = kAllPresent, bool start = true) {
  Effect fx = MakeEffect(f);
  if (start) {
    EXPECT_EQ(fx.plugin->Start(kSpan, 60), S_OK);
  }
  hostmedia::CallLog log;
  FrameCall call(&log);
  if (arm) arm(call);
  Outcome o;
  o.hr = call.Run(fx.plugin.Get(), present);
  o.video = call.Bytes(kOutVideo);
  o.audio = call.Bytes(kOutAudio);
  o.log = log.entries;
  call.ExpectBalancedAndInside();
  return o;
}

}  // namespace dravik::testing
