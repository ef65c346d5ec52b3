/*
 * Builds the table of effect rows that the contract tests walk, and turns host calls into the text
 * of log entries and test names. MakeFamilies composes each row from the call-list builders and
 * the setter and variant helpers, and Families hands out the one finished table. The order of
 * calls in a step is itself an expectation: tests compare it entry by entry with the host's log
 * and derive their failure cases from the same lists. The setters downcast the plugin without a
 * check, so the object a row's create function returns must be of the class its setters name, or
 * derived from it.
 */
#include "families.h"

#include <algorithm>

#include "chromakey_overlay/chromakey_overlay.h"
#include "crossfade/crossfade.h"
#include "fade/fade.h"
#include "watermark/settings.h"
#include "watermark/watermark.h"
#include "wipe/wipe.h"

namespace dravik::testing {

// Indexed by Slot without a range check, so the slot must be 0 to 5; the names keep the enum's
// order. FrameCall gives its host objects these same names, which is what makes LogEntry match the
// log.
const char* SlotName(int slot) {
  static const char* const kNames[kSlots] = {"videoA", "videoB",   "audioA",
                                             "audioB", "outVideo", "outAudio"};
  return kNames[slot];
}

namespace {
// A call as the host media objects log it and as a test name spells it.
struct CallNames {
  const char* log;
  // GoogleTest takes only letters, digits and underscores in a parameter's name, so this spelling
  // has no parentheses.
  const char* test;
};
CallNames NamesOf(Call call) {
  switch (call) {
    case Call::QuerySampleBuffer: return {"QueryInterface(HostSampleBuffer)", "QueryHostSampleBuffer"};
    case Call::QueryVideoFormat: return {"QueryInterface(HostVideoFormat)", "QueryHostVideoFormat"};
    case Call::GetSampleBuffer: return {"GetSampleBuffer", "GetSampleBuffer"};
    case Call::GetVideoSize: return {"GetVideoSize", "GetVideoSize"};
  }
  // Reached only by a value outside the enumerators. With no default label, a compiler can warn
  // here when a Call is added without names.
  return {"?", "unknown"};
}
}  // namespace

std::string LogEntry(const HostCall& c) { return std::string(SlotName(c.slot)) + "." + NamesOf(c.call).log; }

std::string NamePart(const HostCall& c) { return std::string(SlotName(c.slot)) + "_" + NamesOf(c.call).test; }

bool Step::Needs(int slot) const { return std::find(needs.begin(), needs.end(), slot) != needs.end(); }

bool Step::AsksSize() const {
  return std::any_of(calls.begin(), calls.end(), [](const HostCall& c) { return c.call == Call::GetVideoSize; });
}

// Keeps call order and does not merge repeats: a slot read twice in a step would give two test
// cases with the same name.
std::vector<Slot> Step::Buffers() const {
  std::vector<Slot> out;
  for (const HostCall& c : calls) {
    if (c.call == Call::GetSampleBuffer) out.push_back(c.slot);
  }
  return out;
}

// The video calls must come first, because HostCallCases tells the step from the index. The cross
// fade has 6 + 6 calls, so 0 to 5 belong to the video step and 6 to 11 to the audio step.
std::vector<HostCall> Family::AllCalls() const {
  std::vector<HostCall> all = video.calls;
  all.insert(all.end(), audio.calls.begin(), audio.calls.end());
  return all;
}

namespace {

using C = Call;

// Every object asked for HostSampleBuffer in order, then read in order.
std::vector<HostCall> QueriedThenRead(std::initializer_list<Slot> slots) {
  std::vector<HostCall> calls;
  // Two loops, not one: every query precedes the first read, so a query that fails on the last
  // object must leave no GetSampleBuffer in the log.
  for (Slot s : slots) calls.push_back({s, C::QuerySampleBuffer});
  for (Slot s : slots) calls.push_back({s, C::GetSampleBuffer});
  return calls;
}

// The wipe's and the watermark's video step: the three frames asked for
// HostSampleBuffer, clip A for HostVideoFormat, the buffers read in
// `reads` order, then clip A's size.
std::vector<HostCall> SizedFrames(std::initializer_list<Slot> reads) {
  std::vector<HostCall> calls = {{kVideoA, C::QuerySampleBuffer},
                                 {kVideoB, C::QuerySampleBuffer},
                                 {kOutVideo, C::QuerySampleBuffer},
                                 {kVideoA, C::QueryVideoFormat}};
  // Only this part follows the argument; the queries keep their order whichever frame is primary.
  // Three reads give 4 + 3 + 1 = 8 calls.
  for (Slot s : reads) calls.push_back({s, C::GetSampleBuffer});
  calls.push_back({kVideoA, C::GetVideoSize});
  return calls;
}

// MakeEffect calls configure without a null test, so a row with nothing to set needs a function
// that does nothing.
void NoSettings(IDRVideoEffectPlugin*) {}

template <class T>
void SetDuration(IDRVideoEffectPlugin* p, double length) {
  static_cast<T*>(p)->m_duration = length;
}
// The watermark keeps its length inside its settings record, so SetDuration, which writes
// m_duration, does not fit it.
void SetWatermarkLength(IDRVideoEffectPlugin* p, double length) {
  static_cast<CVideoWatermark*>(p)->m_settings.totalDuration = length;
}

template <class T>
Variant Colour(const char* name, COLORREF colour) {
  // The colour is captured by value because the function is kept in the row and runs long after
  // this call returns.
  return {name, [colour](IDRVideoEffectPlugin* p) { static_cast<T*>(p)->m_fadeColor = colour; }};
}

std::vector<Variant> WipePatterns() {
  std::vector<Variant> out;
  for (LONG code = 1; code <= 13; ++code) {
    out.push_back({"Pattern" + std::to_string(code),
                   [code](IDRVideoEffectPlugin* p) { static_cast<CVideoWipe*>(p)->m_wipeType = code; }});
  }
  return out;
}

std::vector<Variant> WatermarkPresets() {
  // Names are in preset order and must grow with the count: a missing entry would be a null
  // pointer, from which no std::string can be built.
  static const char* const kNames[kWatermarkPresetCount] = {"WatermarkLogo", "SpinIn", "SpinOut",
                                                            "ShrinkToCenter", "GrowFromCenter"};
  std::vector<Variant> out;
  for (int preset = 0; preset < kWatermarkPresetCount; ++preset) {
    out.push_back({kNames[preset], [preset](IDRVideoEffectPlugin* p) {
                     LoadPreset(preset, &static_cast<CVideoWatermark*>(p)->m_settings);
                   }});
  }
  return out;
}

// With nothing needed, Runs is false and no case is derived for the step; the tests then expect
// its output to stay as it was.
const Step kNoStep{};

// The same slots serve as needs and as call list: videoA and outVideo give query A, query out,
// read A, read out.
Step Mix(std::initializer_list<Slot> blocks) { return {blocks, QueriedThenRead(blocks), Lengths::OutputGoverns}; }

std::vector<Family> MakeFamilies() {
  std::vector<Family> rows;
  rows.push_back({"CrossFade", CreateVideoCrossFade, NoSettings, &IID_IVideoCrossFade,
                  &PluginTypeTwoClip, "CrossFade", "Video Cross Fade",
                  "Blend one video to another over time", 2.0, Offset::MinusLength,
                  Offset::MinusLength, SetDuration<CVideoCrossFade>,
                  Mix({kVideoA, kVideoB, kOutVideo}), Mix({kAudioA, kAudioB, kOutAudio}), true,
                  {{"", nullptr}, Colour<CVideoCrossFade>("ThroughAColour", 0x3080F0)}});
  rows.push_back({"FadeIn", CreateVideoFadeIn, NoSettings, &IID_IVideoFadeIn, &PluginTypeOneClip,
                  "FadeIn", "Video Fade In", "Fade in a video from black", 2.0, Offset::Zero,
                  Offset::Zero, SetDuration<CVideoFadeBase>, Mix({kVideoA, kOutVideo}),
                  Mix({kAudioA, kOutAudio}), true,
                  {{"", nullptr}, Colour<CVideoFadeBase>("FromAColour", 0x10C060)}});
  rows.push_back({"FadeOut", CreateVideoFadeOut, NoSettings, &IID_IVideoFadeOut,
                  &PluginTypeOneClip, "FadeOut", "Video Fade Out", "Fade out a video to black", 2.0,
                  Offset::MinusLength, Offset::Zero, SetDuration<CVideoFadeBase>,
                  Mix({kVideoA, kOutVideo}), Mix({kAudioA, kOutAudio}), true,
                  {{"", nullptr}, Colour<CVideoFadeBase>("ToAColour", 0xC01060)}});
  // The chroma key asks both frames for their format first and only A for
  // its size; it has no audio step, and nothing changes its length.
  rows.push_back({"ChromaKey", CreateVideoChromaKey, NoSettings, &IID_IVideoChromaKey,
                  &PluginTypeTwoClip, "ChromaKey", "Video Chroma Key",
                  "Blend one video with another", 2.0, Offset::Zero, Offset::Unwritten, nullptr,
                  {{kVideoA, kOutVideo},
                   {{kVideoA, C::QueryVideoFormat},
                    {kOutVideo, C::QueryVideoFormat},
                    {kVideoA, C::GetVideoSize},
                    {kVideoA, C::QuerySampleBuffer},
                    {kOutVideo, C::QuerySampleBuffer},
                    {kVideoA, C::GetSampleBuffer},
                    {kOutVideo, C::GetSampleBuffer}},
                   Lengths::FrameOfA},
                  kNoStep, true, {{"", nullptr}}});
  // With neither step, a call must still return S_OK while logging nothing and taking no reference
  // on any object.
  rows.push_back({"Overlay", CreateVideoOverlay, NoSettings, &IID_IVideoOverlay,
                  &PluginTypeTwoClip, "Overlay", "Video Overlay",
                  "Overlay one visual source over another", 2.0, Offset::Zero, Offset::Unwritten,
                  nullptr, kNoStep, kNoStep, true, {{"", nullptr}}});
  // The two steps treat a short output differently. A 4 x 2 frame needs 24 bytes, so 23 are
  // refused with E_INVALIDARG, while an audio output of 11 bytes instead of 12 still gets its 5
  // whole samples.
  rows.push_back({"Wipe", CreateVideoWipe, NoSettings, &IID_IVideoWipe, &PluginTypeTwoClip,
                  "VideoWipe", "Video Wipe", "Transition from one video to another", 2.0,
                  Offset::MinusLength, Offset::MinusLength, SetDuration<CVideoWipe>,
                  {{kVideoA, kVideoB, kOutVideo}, SizedFrames({kVideoA, kVideoB, kOutVideo}),
                   Lengths::FrameOfA},
                  Mix({kAudioA, kAudioB, kOutAudio}), true, WipePatterns()});
  // The watermark reads its primary frame first, so the role swap is a row
  // of its own; its audio is clip A's alone, and its offsets follow the
  // record's length.
  for (bool bPrimary : {false, true}) {
    // The role flag and the read order must change together. MakeEffect runs configure after a
    // variant, so the flag holds whatever a preset loaded. Configure is a plain function pointer,
    // so neither lambda may capture bPrimary.
    rows.push_back(
        {bPrimary ? "WatermarkBPrimary" : "Watermark", CreateVideoWatermark,
         bPrimary ? [](IDRVideoEffectPlugin* p) { static_cast<CVideoWatermark*>(p)->m_settings.secondIsPrimary = 1; }
                  : [](IDRVideoEffectPlugin* p) { static_cast<CVideoWatermark*>(p)->m_settings.secondIsPrimary = 0; },
         &IID_IVideoWatermark, &PluginTypeTwoClip, "Watermark", "Video Watermark",
         "Add a watermark icon", 5.0, Offset::MinusLength, Offset::MinusLength, SetWatermarkLength,
         {{kVideoA, kVideoB, kOutVideo},
          bPrimary ? SizedFrames({kVideoB, kVideoA, kOutVideo}) : SizedFrames({kVideoA, kVideoB, kOutVideo}),
          Lengths::FrameOfA},
         Mix({kAudioA, kOutAudio}), false, WatermarkPresets()});
  }
  return rows;
}

}  // namespace

const std::vector<Family>& Families() {
  // Built once, on the first call, and unchanged afterwards; test cases keep pointers to these
  // rows, so the vector must outlive them and not reallocate.
  static const std::vector<Family> rows = MakeFamilies();
  return rows;
}

}  // namespace dravik::testing
