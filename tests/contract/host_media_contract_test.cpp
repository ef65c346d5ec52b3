// ProcessFrame against the host's media objects, for every family from its
// row: the calls it makes and their order, a host call failing at each of
// them, buffers and sizes that cannot hold the step, missing objects and
// objects the family does not use. Every case also checks that each
// interface obtained was released and that nothing was touched past a
// buffer's reported length.
#include <gtest/gtest.h>

#include <ostream>

#include "families.h"
#include "frame_call.h"

namespace dravik::testing {
namespace {

const HRESULT kFail = MakeHr(0x80041234u);

// The bytes a slot's buffer holds before any call.
std::vector<BYTE> InitialBytes(int slot) { return FrameCall().Initial(slot); }

std::vector<std::string> Entries(const std::vector<HostCall>& calls) {
  std::vector<std::string> out;
  for (const HostCall& c : calls) out.push_back(LogEntry(c));
  return out;
}

int StepOutput(int step) { return step == 0 ? kOutVideo : kOutAudio; }

const std::vector<BYTE>& OutputOf(const Outcome& o, int step) { return step == 0 ? o.video : o.audio; }

// ---- The whole call --------------------------------------------------------

class HostMedia : public ::testing::TestWithParam<const Family*> {
 protected:
  const Family& Row() const { return *GetParam(); }
};

TEST_P(HostMedia, MakesItsCallsInOrderAndWritesOnlyItsOutputs) {
  Effect fx = MakeEffect(Row());
  ASSERT_EQ(fx.plugin->Start(kSpan, 60), S_OK);
  hostmedia::CallLog log;
  FrameCall call(&log);
  ASSERT_EQ(call.Run(fx.plugin.Get(), kAllPresent), S_OK);
  EXPECT_EQ(log.entries, Entries(Row().AllCalls()));
  for (int step = 0; step < 2; ++step) {
    const int out = StepOutput(step);
    if (Row().StepAt(step).Runs()) {
      EXPECT_NE(call.Bytes(out), call.Initial(out)) << SlotName(out) << " not written";
    } else {
      EXPECT_EQ(call.Bytes(out), call.Initial(out)) << SlotName(out) << " written with no step for it";
    }
  }
  for (int s : {kVideoA, kVideoB, kAudioA, kAudioB}) {
    EXPECT_EQ(call.Bytes(s), call.Initial(s)) << "input " << SlotName(s) << " written";
  }
  call.ExpectBalancedAndInside();
}

// Objects the family does not use take no reference, started or not, and
// leaving them out changes nothing.
TEST_P(HostMedia, LeavesTheObjectsItDoesNotUseAlone) {
  for (bool start : {false, true}) {
    SCOPED_TRACE(start ? "started" : "before any Start");
    Effect fx = MakeEffect(Row());
    if (start) {
      ASSERT_EQ(fx.plugin->Start(kSpan, 60), S_OK);
    }
    FrameCall call;
    ASSERT_EQ(call.Run(fx.plugin.Get(), kAllPresent), S_OK);
    std::array<bool, kSlots> used{};
    for (int s = 0; s < kSlots; ++s) {
      used[s] = Row().Uses(s);
      if (!used[s]) {
        EXPECT_EQ(call.Object(s).PeakExtraReferences(), 0) << SlotName(s) << " was taken";
      }
    }
    call.ExpectBalancedAndInside();
    FrameCall without;
    ASSERT_EQ(without.Run(fx.plugin.Get(), used), S_OK);
    EXPECT_EQ(without.Bytes(kOutVideo), call.Bytes(kOutVideo));
    EXPECT_EQ(without.Bytes(kOutAudio), call.Bytes(kOutAudio));
    without.ExpectBalancedAndInside();
  }
}

std::vector<const Family*> AllRows() {
  std::vector<const Family*> out;
  for (const Family& f : Families()) out.push_back(&f);
  return out;
}

INSTANTIATE_TEST_SUITE_P(Families, HostMedia, ::testing::ValuesIn(AllRows()),
                         [](const ::testing::TestParamInfo<const Family*>& i) { return i.param->name; });

// ---- Cases at each position ------------------------------------------------

struct Case {
  const Family* family;
  int step;          // 0 the video step, 1 the audio step
  std::size_t call;  // index into the row's calls
  int slot;
  int kind;
  std::string name;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
std::string CaseName(const ::testing::TestParamInfo<Case>& i) { return i.param.name; }

class CaseTest : public ::testing::TestWithParam<Case> {
 protected:
  const Family& Row() const { return *GetParam().family; }
  // A failure in `step` ends the call before that step writes a byte and
  // before the audio step; the video step done before an audio failure
  // keeps what it wrote.
  void ExpectNothingWrittenFrom(int step, const Outcome& o, const Outcome& reference) {
    EXPECT_EQ(o.video, step == 0 ? InitialBytes(kOutVideo) : reference.video);
    EXPECT_EQ(o.audio, InitialBytes(kOutAudio));
  }
};

// A host query or call failing: the call ends there with its status.
class HostCallFault : public CaseTest {};

TEST_P(HostCallFault, EndsTheCallWithItsStatus) {
  const std::vector<HostCall> calls = Row().AllCalls();
  const HostCall failing = calls[GetParam().call];
  const Outcome reference = RunFamily(Row());
  const Outcome o = RunFamily(Row(), [&](FrameCall& c) {
    hostmedia::MediaObject& object = c.Object(failing.slot);
    switch (failing.call) {
      case Call::QuerySampleBuffer: object.FailQuery(IID_HostSampleBuffer, kFail); break;
      case Call::QueryVideoFormat: object.FailQuery(IID_HostVideoFormat, kFail); break;
      case Call::GetSampleBuffer: object.FailGetSampleBuffer(kFail); break;
      case Call::GetVideoSize: object.FailGetVideoSize(kFail); break;
    }
  });
  EXPECT_EQ(o.hr, kFail);
  const std::vector<HostCall> upToTheFailure(calls.begin(), calls.begin() + GetParam().call + 1);
  EXPECT_EQ(o.log, Entries(upToTheFailure));
  ExpectNothingWrittenFrom(GetParam().step, o, reference);
}

std::vector<Case> HostCallCases() {
  std::vector<Case> out;
  for (const Family& f : Families()) {
    const std::vector<HostCall> calls = f.AllCalls();
    for (std::size_t i = 0; i < calls.size(); ++i) {
      const int step = i < f.video.calls.size() ? 0 : 1;
      out.push_back({&f, step, i, calls[i].slot, 0, f.name + "_" + NamePart(calls[i])});
    }
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Families, HostCallFault, ::testing::ValuesIn(HostCallCases()), CaseName);

// A buffer the step cannot use: a negative length, no data behind a
// length, or one byte fewer than the step needs from it.
enum BufferKind { kNegativeLength, kNullWithALength, kOneByteShort };
const char* const kBufferKindNames[] = {"NegativeLength", "NullDataWithALength", "OneByteShort"};

class UnusableBuffer : public CaseTest {};

TEST_P(UnusableBuffer, IsRefusedBeforeAnyByteIsWritten) {
  const int slot = GetParam().slot;
  const Outcome reference = RunFamily(Row());
  const Outcome o = RunFamily(Row(), [&](FrameCall& c) {
    switch (GetParam().kind) {
      case kNegativeLength: c.Object(slot).SetBuffer(c.Data(slot), -3); break;
      case kNullWithALength: c.Object(slot).SetBuffer(nullptr, c.Length(slot)); break;
      case kOneByteShort: c.Object(slot).SetBuffer(c.Data(slot), c.Length(slot) - 1); break;
    }
  });
  EXPECT_EQ(o.hr, E_INVALIDARG);
  ExpectNothingWrittenFrom(GetParam().step, o, reference);
}

// A shorter output where the output's length governs: the step covers
// the whole pixels or samples it reports and writes nothing past it. An
// odd last audio byte is never touched; what a video step does with a
// trailing partial pixel is the family's own.
class ShorterOutput : public CaseTest {};

TEST_P(ShorterOutput, ShortensTheStep) {
  const int slot = GetParam().slot;
  const int step = GetParam().step;
  const Outcome reference = RunFamily(Row());
  const LONG length = FrameCall().Length(slot) - 1;
  const Outcome o = RunFamily(Row(), [&](FrameCall& c) { c.Object(slot).SetBuffer(c.Data(slot), length); });
  ASSERT_EQ(o.hr, S_OK);
  const std::vector<BYTE>& out = OutputOf(o, step);
  const std::vector<BYTE>& ref = OutputOf(reference, step);
  const std::vector<BYTE> initial = InitialBytes(slot);
  const std::size_t unit = step == 0 ? 3 : 2;  // a pixel, a sample
  const std::size_t whole = length / unit * unit;
  EXPECT_EQ(std::vector<BYTE>(out.begin(), out.begin() + whole), std::vector<BYTE>(ref.begin(), ref.begin() + whole))
      << "the whole units inside the length";
  const std::size_t untouched = step == 0 ? length : whole;
  EXPECT_EQ(std::vector<BYTE>(out.begin() + untouched, out.end()),
            std::vector<BYTE>(initial.begin() + untouched, initial.end()))
      << "written past the reported length, or the odd audio byte";
  EXPECT_EQ(OutputOf(o, 1 - step), OutputOf(reference, 1 - step)) << "the other step";
}

std::vector<Case> UnusableBufferCases() {
  std::vector<Case> out;
  for (const Family& f : Families()) {
    for (int step = 0; step < 2; ++step) {
      const Step& s = f.StepAt(step);
      for (Slot slot : s.Buffers()) {
        for (int kind : {kNegativeLength, kNullWithALength, kOneByteShort}) {
          // Where the output's length governs, a shorter output is no fault.
          if (kind == kOneByteShort && IsOutput(slot) && s.lengths == Lengths::OutputGoverns) continue;
          out.push_back({&f, step, 0, slot, kind,
                         f.name + "_" + SlotName(slot) + "_" + kBufferKindNames[kind]});
        }
      }
    }
  }
  return out;
}

std::vector<Case> ShorterOutputCases() {
  std::vector<Case> out;
  for (const Family& f : Families()) {
    for (int step = 0; step < 2; ++step) {
      const Step& s = f.StepAt(step);
      if (s.Runs() && s.lengths == Lengths::OutputGoverns) {
        out.push_back({&f, step, 0, StepOutput(step), 0, f.name + "_" + SlotName(StepOutput(step))});
      }
    }
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Families, UnusableBuffer, ::testing::ValuesIn(UnusableBufferCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Families, ShorterOutput, ::testing::ValuesIn(ShorterOutputCases()), CaseName);

// A frame size from clip A that no buffer of the call can hold.
struct SizeFault {
  const char* name;
  LONG width, height;
};
const SizeFault kSizeFaults[] = {
    {"NegativeWidth", -kWidth, kHeight},
    {"NegativeHeight", kWidth, -kHeight},
    {"BeyondThirtyTwoBits", 65536, 65536},
    {"OneColumnMoreThanTheBuffersHold", kWidth + 1, kHeight},
};

class UnusableFrameSize : public CaseTest {};

TEST_P(UnusableFrameSize, IsRefusedBeforeAnyByteIsWritten) {
  const SizeFault& fault = kSizeFaults[GetParam().kind];
  const Outcome reference = RunFamily(Row());
  const Outcome o = RunFamily(Row(), [&](FrameCall& c) { c.Object(kVideoA).SetVideoSize(fault.width, fault.height); });
  EXPECT_EQ(o.hr, E_INVALIDARG);
  ExpectNothingWrittenFrom(0, o, reference);
}

std::vector<Case> FrameSizeCases() {
  std::vector<Case> out;
  for (const Family& f : Families()) {
    if (!f.video.AsksSize()) continue;
    for (int kind = 0; kind < static_cast<int>(std::size(kSizeFaults)); ++kind) {
      out.push_back({&f, 0, 0, kVideoA, kind, f.name + "_" + kSizeFaults[kind].name});
    }
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Families, UnusableFrameSize, ::testing::ValuesIn(FrameSizeCases()), CaseName);

// A missing object is no failure: the steps that need it are skipped, the
// others run as with every object.
class MissingObject : public CaseTest {};

constexpr int kEveryObject = kSlots;

TEST_P(MissingObject, SkipsTheStepsThatNeedIt) {
  const int missing = GetParam().slot;
  std::array<bool, kSlots> present = kAllPresent;
  for (int s = 0; s < kSlots; ++s) present[s] = missing != kEveryObject && s != missing;
  const Outcome reference = RunFamily(Row());
  const Outcome o = RunFamily(Row(), nullptr, present);
  EXPECT_EQ(o.hr, S_OK);
  std::vector<HostCall> expected;
  for (int step = 0; step < 2; ++step) {
    const Step& s = Row().StepAt(step);
    const bool skipped = missing == kEveryObject || s.Needs(missing);
    if (!skipped) expected.insert(expected.end(), s.calls.begin(), s.calls.end());
    EXPECT_EQ(OutputOf(o, step), skipped ? InitialBytes(StepOutput(step)) : OutputOf(reference, step))
        << SlotName(StepOutput(step));
  }
  EXPECT_EQ(o.log, Entries(expected));
}

std::vector<Case> MissingObjectCases() {
  std::vector<Case> out;
  for (const Family& f : Families()) {
    for (int slot = 0; slot <= kEveryObject; ++slot) {
      out.push_back({&f, 0, 0, slot, 0,
                     f.name + "_" + (slot == kEveryObject ? std::string("everyObject") : SlotName(slot))});
    }
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Families, MissingObject, ::testing::ValuesIn(MissingObjectCases()), CaseName);

}  // namespace
}  // namespace dravik::testing
