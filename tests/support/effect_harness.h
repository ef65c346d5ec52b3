// Drives an effect object through its component interfaces only.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "dravik/contract/interfaces.h"
#include "dravik/hostmedia/media_object.h"
#include "dravik/platform/com_ptr.h"
#include "dravik/platform/runtime.h"

namespace dravik::testing {

using CreateFn = HRESULT (*)(IUnknown* outer, REFIID iid, void** out);

// An effect reached only through IDRVideoEffectPlugin and IDRPluginInfo.
struct Effect {
  explicit Effect(CreateFn create) {
    EXPECT_EQ(create(nullptr, IID_IDRVideoEffectPlugin, plugin.PutVoid()), S_OK);
    EXPECT_EQ(plugin->QueryInterface(IID_IDRPluginInfo, info.PutVoid()), S_OK);
  }
  double Duration() {
    double d = -1;
    EXPECT_EQ(plugin->GetDuration(&d), S_OK);
    return d;
  }
  double BeginOffset() {
    double d = 99;
    EXPECT_EQ(plugin->GetEffectBeginOffset(&d), S_OK);
    return d;
  }
  double EndOffset() {
    double d = 99;
    EXPECT_EQ(plugin->GetEffectEndOffset(&d), S_OK);
    return d;
  }
  ComPtr<IDRVideoEffectPlugin> plugin;
  ComPtr<IDRPluginInfo> info;
};

inline IUnknown* U(const hostmedia::Frame* f) { return f ? f->object.Unknown() : nullptr; }
inline IUnknown* U(const hostmedia::AudioBlock* a) { return a ? a->object.Unknown() : nullptr; }

// Frames filled with one byte value, or with a pattern from a seed.
inline void Fill(hostmedia::Frame& f, std::uint8_t v) { std::fill(f.bytes.begin(), f.bytes.end(), v); }
inline void FillPattern(hostmedia::Frame& f, unsigned seed) {
  for (std::size_t i = 0; i < f.bytes.size(); ++i) f.bytes[i] = static_cast<std::uint8_t>((i * 31 + seed * 17 + (i >> 7)) & 0xFF);
}
inline void FillPattern(hostmedia::AudioBlock& a, unsigned seed) {
  for (std::size_t i = 0; i < a.samples.size(); ++i)
    a.samples[i] = static_cast<std::int16_t>((i * 2654435761u + seed * 40503u) & 0xFFFF);
}

// Every interface the effect obtained from these objects has been released.
template <class T>
void ExpectReleased(const T& media) {
  EXPECT_EQ(media.object->ExtraReferences(), 0) << "references left on a media object";
}
template <class... T>
void ExpectAllReleased(const T&... media) {
  (ExpectReleased(media), ...);
}

// Reads the text a task-allocated string holds and frees it.
inline std::string TakeTaskString(BSTR s) {
  if (!s) return "<null>";
  std::string out = platform::WideToUtf8(OleStringView(s));
  CoTaskMemFree(s);
  return out;
}

}  // namespace dravik::testing
