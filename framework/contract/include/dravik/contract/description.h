// What an effect is, as plain data: its identity in the component contract,
// its dialog and settings, the buffers each step of ProcessFrame reaches,
// and how the editors offer it. Each family writes its own description
// (effects/<family>/include/<family>/description.h) and every table reads it: the module's
// class table, the effect base, dravik-render's settings, the MLT services
// and their metadata. Header only: hosts compile the data in without
// linking the module.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "dravik/contract/interfaces.h"

namespace dravik::description {

// What an offset query writes.
enum class Offset { MinusDuration, Zero, Unwritten };

// The kinds of value a setting holds, as its control takes them.
enum class Type {
  Seconds,  // a field read into a single-precision number
  Number,   // a field read into a double
  Integer,  // a field read as a signed 32-bit integer
  Flag,     // a check box: 0 or 1
  Colour,   // a colour button with its swatch: #RRGGBB
  Entry,    // a list: one of its entries, or its code
  File,     // a file an editor picks (the watermark filter's logo)
};

// One setting: one spelling for dravik-render and the editors alike.
struct Setting {
  const char* name;        // "fade_duration"
  const char* formerName;  // an older spelling still accepted, or nullptr
  Type type;
  int control;        // its control in the dialog (IDC_)
  const char* title;  // the editors' label
  const char* about;  // what it takes, one line of `dravik-render settings`
  // What a list takes, as dravik-render's messages say it; the other types
  // say it from their type.
  const char* takes = nullptr;
  const char* text;  // the editors' description of it
  // The range the dialog holds it to on OK (clamping, with a message).
  bool ranged = false;
  double min = 0, max = 0;
  const char* maxSetting = nullptr;  // the upper bound is this setting's value
  // Bounds an editor's spinner offers where the dialog sets none.
  double panelMin = 0, panelMax = 0;
  const char* unit = nullptr;              // "seconds", or nullptr
  bool span = false;                       // it sets the effect's span (GetDuration)
  bool editors = true;                     // offered in the editors' panels
  std::span<const char* const> entries{};  // a list's entries, in order
  int firstCode = 0;                       // the number that picks the first entry
  // The editors' default, as text; for a watermark field, nullptr: each
  // preset's record holds it.
  const char* defaultText = nullptr;
  // A field of the family's settings record (the watermark's): reading it
  // from a record and storing a value into one; nullptr otherwise.
  double (*load)(const void* record) = nullptr;
  void (*store)(void* record, double value) = nullptr;
  bool argument = false;     // MLT's argument: the service's first value
  bool noneAllowed = false;  // a colour that may be "none" (no colour step)
  // The editors' label where the service is a filter, when it differs
  // (the watermark filter draws a logo over the video, not clip A over B).
  const char* filterTitle = nullptr;
  // Characters of the field the dialog reads on OK (its buffer); 0: all.
  std::size_t readLength = 0;
};

// The objects of ProcessFrame, in their order.
enum class Slot : std::uint8_t { VideoA, VideoB, AudioA, AudioB, OutVideo, OutAudio };

// How a step checks the lengths GetSampleBuffer reports.
enum class Lengths : std::uint8_t {
  // The output's length governs; the inputs must hold at least as much.
  OutputGoverns,
  // Clip A's frame size governs: every buffer must hold its 3 x W x H.
  FrameOfA,
  // The output's length governs the background copy, and W x H the
  // rectangle drawn: the primary input must hold the output's length, the
  // other input and the output the frame.
  Background,
};

// When clip A's frame size is asked.
enum class Size : std::uint8_t {
  None,
  // Every object asked for HostSampleBuffer, then clip A for
  // HostVideoFormat, the buffers read, then the size.
  AfterBuffers,
  // Each frame asked for HostVideoFormat and the size read before any
  // buffer is asked for.
  BeforeBuffers,
};

// One step of ProcessFrame: done only when every object it names is
// present. The last object is the output.
struct StepRule {
  std::array<Slot, 3> objects{};
  std::uint8_t count = 0;  // 0: no such step
  Size size = Size::None;
  Lengths lengths = Lengths::OutputGoverns;

  constexpr bool Runs() const { return count != 0; }
};

// The buffers of ProcessFrame: the video step, then the audio step.
struct BufferRule {
  StepRule video;
  StepRule audio;
};

inline constexpr StepRule Mix(Slot a, Slot out) { return {{a, out}, 2}; }
inline constexpr StepRule Mix(Slot a, Slot b, Slot out) { return {{a, b, out}, 3}; }

// An MLT service of the effect (and the editors' entry made from it).
enum class ServiceKind { Transition, Filter };
struct Service {
  const char* id;  // "dravik.wipe"
  ServiceKind kind;
  const char* title;
  const char* text;  // the editors' description
  bool audio;        // it changes the sound too
  int preset = -1;   // the watermark's record it starts from, else -1
  // A parameter of the service alone, before the effect's settings: the
  // logo the watermark filter draws; nullptr for none.
  const Setting* resource = nullptr;
};

// One creatable effect class.
struct Effect {
  const char* className;  // "VideoCrossFade"
  const CLSID* clsid;
  const IID* own;           // its own dual interface
  const char* shortName;    // "CrossFade"
  const char* fullName;     // "Video Cross Fade"
  const char* description;  // one line for the user
  unsigned icon;            // its icon bitmap (IDB_)
  unsigned script;          // its registration script (IDR_)
  bool listed;              // in the host's plug-in list
  bool oneClip;             // reads clip A only (PluginTypeOneClip)
  Offset begin, end;
  unsigned dialog;  // its properties dialog (IDD_), 0 for none
  std::span<const Setting> settings;
  BufferRule buffers;
  std::span<const Service> services;
  // The record of ready-made settings `index` (the watermark's presets,
  // which give its fields' defaults), or nullptr for none.
  const void* (*preset)(int index) = nullptr;

  const GUID& PluginType() const { return oneClip ? PluginTypeOneClip : PluginTypeTwoClip; }
  // The setting that sets the span, or nullptr.
  const Setting* SpanSetting() const {
    for (const Setting& s : settings)
      if (s.span) return &s;
    return nullptr;
  }
};

// Calls `visit(setting, boundBy)` for every ranged setting in the order
// the dialog checks them on OK: the settings with fixed bounds first, then
// those bounded by another setting's value (`boundBy`, checked by then).
template <class Visit>
void ForEachRange(std::span<const Setting> settings, Visit&& visit) {
  for (const bool bounded : {false, true}) {
    for (const Setting& s : settings) {
      if (!s.ranged || (s.maxSetting != nullptr) != bounded) continue;
      const Setting* boundBy = nullptr;
      for (const Setting& other : settings)
        if (s.maxSetting && std::string_view(other.name) == s.maxSetting) boundBy = &other;
      visit(s, boundBy);
    }
  }
}

// Maker of every effect.
inline constexpr const char* kCompanyName = "Tamberlin Inc.";

}  // namespace dravik::description
