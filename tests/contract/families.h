// The effect families as the host sees them: one row per effect class (and
// per setting that changes what the host sees), giving what the object
// answers and, for each step of ProcessFrame, the objects it needs and the
// host calls it makes in order. The contract tests derive every case from
// these rows, so a family differs from another only in its row.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "effect_harness.h"

namespace dravik::testing {

// The object arguments of ProcessFrame, in their order.
enum Slot { kVideoA, kVideoB, kAudioA, kAudioB, kOutVideo, kOutAudio };
constexpr int kSlots = 6;
const char* SlotName(int slot);  // "videoA" ... "outAudio", the arguments' names
inline bool IsOutput(int slot) { return slot == kOutVideo || slot == kOutAudio; }
inline bool IsVideo(int slot) { return slot == kVideoA || slot == kVideoB || slot == kOutVideo; }

enum class Call { QuerySampleBuffer, QueryVideoFormat, GetSampleBuffer, GetVideoSize };

struct HostCall {
  Slot slot;
  Call call;
};
// As the host media objects log it: "videoA.QueryInterface(HostSampleBuffer)".
std::string LogEntry(const HostCall& c);
// For a test name: "videoA_QueryHostSampleBuffer".
std::string NamePart(const HostCall& c);

// How a step checks the lengths GetSampleBuffer reports.
enum class Lengths {
  // The output's length governs the step; the inputs must hold at least as
  // much, and a shorter output only makes the step shorter.
  OutputGoverns,
  // Clip A's frame size governs: every buffer must hold its 3 x W x H bytes.
  FrameOfA,
};

// One step of ProcessFrame: done only when every object it needs is
// present, and then it makes exactly these calls.
struct Step {
  std::vector<Slot> needs;
  std::vector<HostCall> calls;
  Lengths lengths = Lengths::OutputGoverns;

  bool Runs() const { return !needs.empty(); }
  bool Needs(int slot) const;
  bool AsksSize() const;
  // The slots whose GetSampleBuffer the step calls, in call order.
  std::vector<Slot> Buffers() const;
};

enum class Offset { Zero, MinusLength, Unwritten };

// A setting applied to a new object before the call (a fade colour, a
// wipe pattern, a watermark preset), for the cases that vary it.
struct Variant {
  std::string name;  // empty for the new object's settings
  std::function<void(IDRVideoEffectPlugin*)> apply;  // null for those settings
};

struct Family {
  std::string name;
  CreateFn create;
  // Settings the row stands for, applied after any variant's.
  void (*configure)(IDRVideoEffectPlugin*);
  const IID* own;  // the class's own dual interface
  const GUID* type;
  const char* shortName;
  const char* fullName;
  const char* description;
  double duration;
  Offset begin;
  Offset end;
  // The door that changes the length the offsets follow; null when nothing
  // changes it.
  void (*setLength)(IDRVideoEffectPlugin*, double);
  Step video;
  Step audio;  // done after the video step
  // Each output byte comes from the bytes at the same place of the inputs,
  // so one object passed as an input and the output gives the result of
  // separate buffers; false where an output pixel samples other pixels.
  bool samePlaceBytes;
  std::vector<Variant> variants;

  const Step& StepAt(int i) const { return i == 0 ? video : audio; }
  // Every host call of a full call, video step first.
  std::vector<HostCall> AllCalls() const;
  bool Uses(int slot) const { return video.Needs(slot) || audio.Needs(slot); }
};

const std::vector<Family>& Families();

}  // namespace dravik::testing
