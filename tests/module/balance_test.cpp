// Reference balance of everything the loaded module hands out: every class
// through every interface it may answer, its class object, aggregation,
// icons, information strings, duplicates, type information, and frames the
// host makes fail. Afterwards the module can unload and the runtime holds
// exactly what it held before.
#include <functional>
#include <sstream>

#include "dravik/framework/module_state.h"
#include "dravik/platform/typelib.h"
#include "module_fixture.h"
#include "support/balance_guard.h"
#include "support/effect_harness.h"
#include "support/module_classes.h"
#include "support/outer_object.h"

namespace dravik::testing {
namespace {

// A mark taken before the work and compared after it. mediaFaults is the number of faults already
// recorded, so that ExpectBack reports only the ones added since.
struct Level {
  platform::RuntimeBalance runtime;
  std::size_t mediaFaults = 0;
};

Level Now() { return {platform::CurrentRuntimeBalance(), hostmedia::CurrentMediaBalance().faults}; }

// ExpectBack compares these texts rather than the structs, so a failure shows which count moved. A
// count left out here would go unchecked there.
std::string Describe(const platform::RuntimeBalance& b) {
  std::ostringstream s;
  s << "task blocks " << b.taskBlocks << ", strings " << b.systemStrings << ", graphics objects "
    << b.graphicsObjects << ", pictures " << b.pictures << ", streams " << b.streams;
  return s.str();
}

// Everything handed out since `before` came back and the module may unload.
void ExpectBack(const Level& before, HRESULT canUnload) {
  // canUnload is an argument, so the caller has already asked the module by the time these counts
  // are read.
  const Level now = Now();
  EXPECT_EQ(Describe(now.runtime), Describe(before.runtime));
  for (const std::string& f : hostmedia::MediaFaultsSince(before.mediaFaults)) ADD_FAILURE() << f;
  EXPECT_EQ(canUnload, S_OK) << "module objects or locks left";
}

using ClassRow = ModuleClass;
const std::span<const ClassRow> kClasses = ModuleClasses();
// Half-open range, rows 1 to 7. It depends on the order of ModuleClasses(): a row inserted before
// the effects would shift it.
constexpr std::size_t kEffectsBegin = 1, kEffectsEnd = 8;  // rows of the seven effects

// What hosts ask objects for; some no class answers.
std::vector<std::pair<const char*, const IID*>> InterfacesToAsk(const ClassRow& row) {
  // The "another effect's own" entry must not name the class's own interface, so the wipe is asked
  // for the fade-in's and other classes for the wipe's. The test compares addresses, so row.own
  // has to point at the IID constant itself, not at a copy.
  std::vector<std::pair<const char*, const IID*>> out = {
      {"IUnknown", &IID_IUnknown},         {"IDispatch", &IID_IDispatch},
      {"IDRVideoEffectPlugin", &IID_IDRVideoEffectPlugin}, {"IDRPluginInfo", &IID_IDRPluginInfo},
      {"IEffectEntry", &IID_IEffectEntry}, {"IPluginEntry", &IID_IPluginEntry},
      {"IClassFactory", &IID_IClassFactory},
      {"another effect's own", row.own == &IID_IVideoWipe ? &IID_IVideoFadeIn : &IID_IVideoWipe},
  };
  if (row.own) out.push_back({"own", row.own});
  return out;
}

class BalanceTest : public ModuleTest {
 protected:
  // ASSERT cannot be used in a function that returns a value, so a failure is recorded with EXPECT
  // and the pointer, possibly empty, is still returned.
  ComPtr<IClassFactory> FactoryOf(const ClassRow& row) {
    ComPtr<IClassFactory> f;
    EXPECT_EQ(m_module.getClassObject(*row.clsid, IID_IClassFactory, f.PutVoid()), S_OK);
    return f;
  }
};

// A host holds an interface, copies it (AddRef), asks across to every other
// interface and back to the identity, and lets go in another order.
void ExerciseReferences(IUnknown* held, const std::vector<std::pair<const char*, const IID*>>& ifaces) {
  // The count of held ends where it began: the AddRef calls are paired, each pointer in got is
  // released once, and identity and back release themselves. The caller keeps its own reference
  // and must still release it.
  ComPtr<IUnknown> identity;
  ASSERT_EQ(held->QueryInterface(IID_IUnknown, identity.PutVoid()), S_OK);
  held->AddRef();
  held->AddRef();
  held->Release();
  held->Release();
  std::vector<IUnknown*> got;
  for (const auto& [name, iid] : ifaces) {
    // Starts as a non-null dummy because a failing QueryInterface has to set the pointer to null;
    // a null start would hide an object that leaves it untouched. The tests below use the same
    // dummy for creation and duplication.
    IUnknown* p = reinterpret_cast<IUnknown*>(0x1);
    const HRESULT hr = held->QueryInterface(*iid, reinterpret_cast<void**>(&p));
    if (FAILED(hr)) {
      EXPECT_EQ(p, nullptr) << name;
      continue;
    }
    ComPtr<IUnknown> back;
    // COM identity: whichever interface is asked for IUnknown, the same address must come back.
    // back drops its reference at the end of the pass, while p stays counted until the loops
    // below.
    EXPECT_EQ(p->QueryInterface(IID_IUnknown, back.PutVoid()), S_OK) << name;
    EXPECT_EQ(back.Get(), identity.Get()) << name;
    got.push_back(p);
  }
  // Released newest first for half of them, oldest first for the rest.
  for (std::size_t i = 0; i < got.size(); i += 2) got[i]->Release();
  // With five pointers the loop above releases 0, 2 and 4, and this one 3 and 1, so each goes
  // once. The test i-- > 0 compares before it decrements, which lets the unsigned index reach 0
  // and stop.
  for (std::size_t i = got.size(); i-- > 0;) {
    if (i % 2) got[i]->Release();
  }
}

TEST_F(BalanceTest, EveryClassThroughEveryInterfaceIsReleasedToNothing) {
  const Level before = Now();
  for (const ClassRow& row : kClasses) {
    const auto ifaces = InterfacesToAsk(row);
    // Held across all the interfaces of the row, so the module must refuse to unload even right
    // after an object has been freed.
    auto factory = FactoryOf(row);
    ASSERT_TRUE(factory) << row.name;
    for (const auto& [name, iid] : ifaces) {
      SCOPED_TRACE(std::string(row.name) + " as " + name);
      IUnknown* object = reinterpret_cast<IUnknown*>(0x1);
      const HRESULT hr = factory->CreateInstance(nullptr, *iid, reinterpret_cast<void**>(&object));
      if (FAILED(hr)) {
        EXPECT_EQ(object, nullptr);
      } else {
        ExerciseReferences(object, ifaces);
        // Only the creation's reference is left: the last release frees it.
        EXPECT_EQ(object->AddRef(), 2u);
        EXPECT_EQ(object->Release(), 1u);
        // A result of 0 means the object is gone, so nothing may touch it after this call.
        EXPECT_EQ(object->Release(), 0u);
      }
      EXPECT_EQ(m_module.canUnloadNow(), S_FALSE) << "the held class object keeps the module";
    }
    // The class object is the last thing held for this row; only after this reset can the answer
    // turn from S_FALSE to S_OK.
    factory.Reset();
    EXPECT_EQ(m_module.canUnloadNow(), S_OK) << row.name;
  }
  ExpectBack(before, m_module.canUnloadNow());
}

TEST_F(BalanceTest, ClassObjectsInTheWaysHostsHoldThem) {
  const Level before = Now();
  for (const ClassRow& row : kClasses) {
    SCOPED_TRACE(row.name);
    for (const IID* iid : {&IID_IUnknown, &IID_IClassFactory, &IID_IDispatch, &IID_IDRPluginInfo}) {
      IUnknown* object = reinterpret_cast<IUnknown*>(0x1);
      const HRESULT hr = m_module.getClassObject(*row.clsid, *iid, reinterpret_cast<void**>(&object));
      if (FAILED(hr)) {
        EXPECT_EQ(object, nullptr);
        continue;
      }
      ExerciseReferences(object, {{"IUnknown", &IID_IUnknown}, {"IClassFactory", &IID_IClassFactory},
                                  {"IDispatch", &IID_IDispatch}});
      ComPtr<IClassFactory> factory;
      // Taken while object is still held, since object may be any of the four interfaces and
      // LockServer belongs to IClassFactory.
      ASSERT_EQ(object->QueryInterface(IID_IClassFactory, factory.PutVoid()), S_OK);
      EXPECT_EQ(factory->LockServer(TRUE), S_OK);
      // Both pointers to the class object go before the query below, so that the lock alone is
      // left to keep the module loaded.
      object->Release();
      factory.Reset();
      EXPECT_EQ(m_module.canUnloadNow(), S_FALSE) << "LockServer keeps the module";
      // The lock is undone through a newly obtained class object, which works only if locks are
      // counted for the module and not for the object that took them.
      ASSERT_EQ(m_module.getClassObject(*row.clsid, IID_IClassFactory, factory.PutVoid()), S_OK);
      EXPECT_EQ(factory->LockServer(FALSE), S_OK);
      factory.Reset();
      EXPECT_EQ(m_module.canUnloadNow(), S_OK);
    }
  }
  ExpectBack(before, m_module.canUnloadNow());
}

TEST_F(BalanceTest, AggregatedObjectsGiveTheOuterObjectBackEveryReference) {
  const Level before = Now();
  for (const ClassRow& row : kClasses) {
    SCOPED_TRACE(row.name);
    auto factory = FactoryOf(row);
    ASSERT_TRUE(factory);
    testing::OuterObject outer;
    void* refused = reinterpret_cast<void*>(0x1);
    // An aggregated object may be created only as IUnknown, because the outer object needs the
    // inner identity to control it. Any other interface must be refused and the pointer set to
    // null.
    EXPECT_EQ(factory->CreateInstance(&outer, IID_IDRPluginInfo, &refused), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(refused, nullptr);
    ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)), S_OK);
    EXPECT_EQ(outer.ReferenceCount(), 1) << "the inner identity holds no outer reference";
    for (const auto& [name, iid] : InterfacesToAsk(row)) {
      IUnknown* p = nullptr;
      if (FAILED(outer.inner->QueryInterface(*iid, reinterpret_cast<void**>(&p)))) continue;
      // The inner IUnknown is the one interface that does not pass its calls on to the outer
      // object. The query raises the inner count from 1 to 2, so the release answers 1.
      if (*iid == IID_IUnknown) {
        // The inner identity counts for itself, not for the outer object.
        EXPECT_EQ(p, outer.inner);
        EXPECT_EQ(p->Release(), 1u);
        EXPECT_EQ(outer.ReferenceCount(), 1);
        continue;
      }
      // Other interfaces count on the outer object: it stands at 2 while p is held and at 3 with
      // identity as well, and must be back at 1 after both releases. Asked for IUnknown, they must
      // give the outer object, not the inner one.
      p->AddRef();
      p->Release();
      IUnknown* identity = nullptr;
      ASSERT_EQ(p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK) << name;
      EXPECT_EQ(identity, static_cast<IUnknown*>(&outer)) << name;
      identity->Release();
      p->Release();
      EXPECT_EQ(outer.ReferenceCount(), 1) << name;
    }
    // The inner object must go while outer is still on the stack. Its end must not change the
    // outer count either, which the next line checks.
    EXPECT_EQ(outer.inner->Release(), 0u);
    EXPECT_EQ(outer.ReferenceCount(), 1);
    factory.Reset();
    EXPECT_EQ(m_module.canUnloadNow(), S_OK);
  }
  ExpectBack(before, m_module.canUnloadNow());
}

TEST_F(BalanceTest, IconsThroughEachInterfaceAreFreedWithTheObject) {
  const Level before = Now();
  for (std::size_t i = kEffectsBegin; i < kEffectsEnd; ++i) {
    const ClassRow& row = kClasses[i];
    SCOPED_TRACE(row.name);
    // info and the two entry pointers are local to the pass, so each effect object is freed before
    // ExpectBack counts the pictures.
    auto info = Create<IDRPluginInfo>(*row.clsid, IID_IDRPluginInfo);
    ASSERT_TRUE(info);
    ComPtr<IEffectEntry> effectEntry;
    ComPtr<IPluginEntry> pluginEntry;
    ASSERT_EQ(info.As(IID_IEffectEntry, &effectEntry), S_OK);
    ASSERT_EQ(info.As(IID_IPluginEntry, &pluginEntry), S_OK);
    // Asked for without a place to put it, then three ways with one.
    const HRESULT first = info->GetPluginIcon(nullptr);
    IUnknown* icons[3] = {};
    const HRESULT got[3] = {info->GetPluginIcon(&icons[0]), effectEntry->GetIcon(&icons[1]),
                            pluginEntry->GetIcon(&icons[2])};
    // A call without a slot must succeed or fail just as one with a slot does. Failure itself is
    // accepted, provided the slot stays null.
    EXPECT_EQ(SUCCEEDED(got[0]), SUCCEEDED(first));
    for (int k = 0; k < 3; ++k) {
      if (FAILED(got[k])) {
        EXPECT_EQ(icons[k], nullptr) << k;
        continue;
      }
      ASSERT_NE(icons[k], nullptr) << k;
      ComPtr<IPicture> picture;
      // picture holds a reference of its own, so the release below gives back only the one the
      // icon call handed out.
      EXPECT_EQ(icons[k]->QueryInterface(IID_IPicture, picture.PutVoid()), S_OK) << k;
      icons[k]->Release();
    }
  }
  ExpectBack(before, m_module.canUnloadNow());
}

TEST_F(BalanceTest, InformationStringsAreTheCallersWhicheverItAsksFor) {
  const Level before = Now();
  for (const ClassRow& row : kClasses) {
    SCOPED_TRACE(row.name);
    ComPtr<IDRPluginInfo> info;
    // The temporary class object lives until the end of this condition, so only info is held in
    // the body.
    if (FactoryOf(row)->CreateInstance(nullptr, IID_IDRPluginInfo, info.PutVoid()) == E_NOINTERFACE) {
      continue;  // the generic effect class answers no information
    }
    ASSERT_TRUE(info);
    // Every subset of the four string slots.
    for (unsigned mask = 0; mask < 16; ++mask) {
      // Each bit of mask asks for one slot: 5 is binary 0101 and asks for s[0] and s[2]. The slots
      // not asked for stay null, which CoTaskMemFree accepts.
      BSTR s[4] = {};
      GUID company{}, product{};
      info->GetPluginInfo(mask & 1 ? &s[0] : nullptr, mask & 2 ? &s[1] : nullptr,
                          mask & 4 ? &s[2] : nullptr, mask & 8 ? &s[3] : nullptr, &company, &product);
      // Despite the BSTR type these strings are task-allocator blocks, so SysFreeString would be
      // the wrong way to free them.
      for (BSTR text : s) CoTaskMemFree(text);
    }
  }
  ExpectBack(before, m_module.canUnloadNow());
}

TEST_F(BalanceTest, DuplicatesAreWholeObjectsAndFailuresLeaveNothing) {
  const Level before = Now();
  // The unregistered pass has to come first, because nothing in this test removes the registration
  // again.
  for (bool registered : {false, true}) {
    if (registered) {
      ASSERT_EQ(m_module.registerServer(), S_OK);
    }
    for (std::size_t i = kEffectsBegin; i < kEffectsEnd; ++i) {
      SCOPED_TRACE(std::string(kClasses[i].name) + (registered ? ", registered" : ", unregistered"));
      auto info = Create<IDRPluginInfo>(*kClasses[i].clsid, IID_IDRPluginInfo);
      ASSERT_TRUE(info);
      IUnknown* copy = reinterpret_cast<IUnknown*>(0x1);
      const HRESULT hr = info->MakeDuplicateInstance(&copy);
      // Duplication depends on the registration, so without it the call must fail and clear the
      // pointer.
      if (!registered) {
        EXPECT_TRUE(FAILED(hr));
        EXPECT_EQ(copy, nullptr);
        continue;
      }
      ASSERT_EQ(hr, S_OK);
      ExerciseReferences(copy, InterfacesToAsk(kClasses[i]));
      // Reaching 0 while info is still held shows that the copy is a separate object with its own
      // count.
      EXPECT_EQ(copy->Release(), 0u);
    }
  }
  // An object created through the registry can leave the runtime holding the library that served
  // it; this lets go of unused ones before the balance is compared.
  CoFreeUnusedLibraries();
  ExpectBack(before, m_module.canUnloadNow());
}

// The module reads its type library once and keeps it; what a host obtains
// from it is the host's to release, and releasing it leaves the kept objects
// with the count they had.
TEST_F(BalanceTest, TypeInformationHandedOutIsReleasedToTheModulesOwnCount) {
  auto plugin = Create<IDRVideoEffectPlugin>(CLSID_VideoWipe, IID_IDRVideoEffectPlugin);
  ASSERT_TRUE(plugin);
  // Release returns the count that remains, so adding a reference and dropping it reads the
  // current count without changing it.
  auto countOf = [](IUnknown* p) {
    p->AddRef();
    return p->Release();
  };
  {
    // The first request makes the module load its type library and keep it. Doing that before the
    // snapshot stops the kept objects from looking like a leak.
    ComPtr<ITypeInfo> warm;
    ASSERT_EQ(plugin->GetTypeInfo(0, 0, warm.Put()), S_OK);
  }
  const Level before = Now();
  ULONG infoCount = 0, libCount = 0;
  for (int round = 0; round < 3; ++round) {
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(plugin->GetTypeInfo(0, 0, info.Put()), S_OK);
    ComPtr<ITypeLib> lib;
    UINT index = 0;
    ASSERT_EQ(info->GetContainingTypeLib(lib.Put(), &index), S_OK);
    ComPtr<ITypeInfo> again;
    // index came from GetContainingTypeLib, so this walks from the type to its library and back to
    // the same type.
    EXPECT_EQ(lib->GetTypeInfo(index, again.Put()), S_OK);
    BSTR name = nullptr;
    // Member -1 stands for the type itself rather than one of its members; the null pointers skip
    // the other three results.
    EXPECT_EQ(info->GetDocumentation(-1, &name, nullptr, nullptr, nullptr), S_OK);
    SysFreeString(name);
    // Must precede the counting: again may be the same object as info and would then raise its
    // count.
    again.Reset();
    // The first round sets the reference values. One reference leaked per round would show as a
    // count one higher in round 1 and two higher in round 2.
    if (round == 0) {
      infoCount = countOf(info.Get());
      libCount = countOf(lib.Get());
    } else {
      EXPECT_EQ(countOf(info.Get()), infoCount) << "round " << round;
      EXPECT_EQ(countOf(lib.Get()), libCount) << "round " << round;
    }
    ComPtr<ITypeInfo> none;
    // A dispatch interface offers its type information at index 0 only, so 1 must be refused and
    // none left empty.
    EXPECT_EQ(plugin->GetTypeInfo(1, 0, none.Put()), DISP_E_BADINDEX);
    EXPECT_FALSE(none);
  }
  // A live effect would keep the module from unloading, so it is released before the final check.
  plugin.Reset();
  ExpectBack(before, m_module.canUnloadNow());
}

// The six host objects of one ProcessFrame call, one of which may be told to
// fail the way a host object can.
struct FrameCall {
  hostmedia::Frame a{8, 4, "videoA"}, b{8, 4, "videoB"}, out{8, 4, "outVideo"};
  hostmedia::AudioBlock sa{32, "audioA"}, sb{32, "audioB"}, so{32, "outAudio"};

  // The object at a position of the call, with its buffer and length.
  struct Slot {
    // Refers into the FrameCall that made it and must not outlive that object.
    hostmedia::MediaObject& object;
    void* data;
    LONG length;
  };
  // Indexes follow the argument order of ProcessFrame, and kPositions in the fault test names them
  // in the same order, so all three change together. Lengths are in bytes, hence the factor 2 for
  // 16-bit samples.
  Slot At(int i) {
    switch (i) {
      case 0: return {*a.object, a.bytes.data(), static_cast<LONG>(a.bytes.size())};
      case 1: return {*b.object, b.bytes.data(), static_cast<LONG>(b.bytes.size())};
      case 2: return {*sa.object, sa.samples.data(), static_cast<LONG>(2 * sa.samples.size())};
      case 3: return {*sb.object, sb.samples.data(), static_cast<LONG>(2 * sb.samples.size())};
      case 4: return {*out.object, out.bytes.data(), static_cast<LONG>(out.bytes.size())};
      default: return {*so.object, so.samples.data(), static_cast<LONG>(2 * so.samples.size())};
    }
  }
  HRESULT Run(IDRVideoEffectPlugin* effect) {
    // Time 1.0 and frame 30 are halfway through the 2.0 and 60 that the fault test gives to Start.
    return effect->ProcessFrame(U(&a), U(&b), U(&sa), U(&sb), U(&out), U(&so), 1.0f, 30);
  }
};

struct HostFault {
  const char* what;
  // A plain function pointer, so a fault can capture nothing and takes what it needs from the
  // slot.
  void (*apply)(const FrameCall::Slot& s);
};

// The buffer faults change only what the object reports, not the memory behind it: "one short"
// passes the same data with length - 1, and the last entry claims 800 x 600 for a frame of 8 x 4.
const HostFault kHostFaults[] = {
    {"QueryInterface(HostSampleBuffer) fails",
     [](const FrameCall::Slot& s) { s.object.FailQuery(IID_HostSampleBuffer, E_NOINTERFACE); }},
    {"QueryInterface(HostVideoFormat) fails",
     [](const FrameCall::Slot& s) { s.object.FailQuery(IID_HostVideoFormat, E_FAIL); }},
    {"GetSampleBuffer fails", [](const FrameCall::Slot& s) { s.object.FailGetSampleBuffer(E_FAIL); }},
    {"GetVideoSize fails", [](const FrameCall::Slot& s) { s.object.FailGetVideoSize(E_UNEXPECTED); }},
    {"length one short", [](const FrameCall::Slot& s) { s.object.SetBuffer(s.data, s.length - 1); }},
    {"no buffer", [](const FrameCall::Slot& s) { s.object.SetBuffer(nullptr, 0); }},
    {"size larger than the buffer", [](const FrameCall::Slot& s) { s.object.SetVideoSize(800, 600); }},
};

TEST_F(BalanceTest, EveryHostFaultAtEveryPositionLeavesEveryReferenceReleased) {
  static const char* const kPositions[] = {"videoA", "videoB", "audioA", "audioB", "outVideo", "outAudio"};
  const Level before = Now();
  for (std::size_t i = kEffectsBegin; i < kEffectsEnd; ++i) {
    auto effect = Create<IDRVideoEffectPlugin>(*kClasses[i].clsid, IID_IDRVideoEffectPlugin);
    ASSERT_TRUE(effect);
    // One started effect runs the clean frame and then all 42 faulty ones, 7 faults at 6
    // positions, so each call also meets whatever state the failure before it left.
    ASSERT_EQ(effect->Start(2.0f, 60), S_OK);
    {
      SCOPED_TRACE(std::string(kClasses[i].name) + ": no fault");
      FrameCall call;
      EXPECT_EQ(call.Run(effect.Get()), S_OK);
      ExpectAllReleased(call.a, call.b, call.out, call.sa, call.sb, call.so);
    }
    for (const HostFault& fault : kHostFaults) {
      for (int at = 0; at < 6; ++at) {
        SCOPED_TRACE(std::string(kClasses[i].name) + ": " + fault.what + " at " + kPositions[at]);
        FrameCall call;
        fault.apply(call.At(at));
        // The status is ignored on purpose: a fault can sit where an effect never looks, such as
        // clip B of a one-clip effect, so success and failure are both allowed. Only the
        // references are judged.
        call.Run(effect.Get());
        ExpectAllReleased(call.a, call.b, call.out, call.sa, call.sb, call.so);
      }
    }
    LONG track = 0;
    effect->End(&track);
  }
  ExpectBack(before, m_module.canUnloadNow());
}

// The check run after every test reports what each kind of leak leaves, and
// nothing once it is given back.
TEST(BalanceGuard, ReportsEachKindOfLeakUntilItIsGivenBack) {
  struct Leak {
    const char* what;
    const char* reported;
    // Calling take makes the leak and returns a function that undoes it, so the loop can look at
    // the report between the two.
    std::function<std::function<void()>()> take;  // hands back how to give it back
  };
  const Leak leaks[] = {
      {"task block", "task-allocator blocks",
       [] {
         void* p = CoTaskMemAlloc(8);
         return std::function<void()>([p] { CoTaskMemFree(p); });
       }},
      {"system string", "system strings",
       [] {
         BSTR s = SysAllocString(u"left");
         return std::function<void()>([s] { SysFreeString(s); });
       }},
      {"memory stream", "memory streams",
       [] {
         IStream* s = nullptr;
         EXPECT_EQ(platform::CreateMemoryStream(&s), S_OK);
         return std::function<void()>([s] { s->Release(); });
       }},
      {"module lock", "module lock count",
       [] {
         LockModule();
         return std::function<void()>([] { UnlockModule(); });
       }},
      {"host media reference", "beyond its creator",
       [] {
         auto* frame = new hostmedia::Frame(2, 2, "kept");
         frame->object->AddRef();
         return std::function<void()>([frame] {
           // The reference goes before the frame: a frame deleted while still referenced would be
           // recorded as a lasting fault, like the "dropped" case below.
           frame->object->Release();
           delete frame;
         });
       }},
  };
  for (const Leak& leak : leaks) {
    SCOPED_TRACE(leak.what);
    // Must be empty at the start of each row, so that what is reported next can come only from
    // this leak.
    EXPECT_EQ(BalanceReport(), "");
    auto giveBack = leak.take();
    EXPECT_NE(BalanceReport().find(leak.reported), std::string::npos) << BalanceReport();
    giveBack();
    EXPECT_EQ(BalanceReport(), "");
  }
  // Faults are kept: a reference the holder never gave back in time, and a
  // release nobody took.
  {
    // kept is declared outside the inner block so that it outlives ref. The end of that block
    // records the fault but leaves the object alive, which keeps the later release valid.
    IUnknown* kept = nullptr;
    {
      hostmedia::MediaRef ref("dropped");
      ASSERT_EQ(ref->QueryInterface(IID_HostSampleBuffer, reinterpret_cast<void**>(&kept)), S_OK);
    }
    EXPECT_NE(BalanceReport().find("dropped: dropped by its creator with 1 reference"), std::string::npos)
        << BalanceReport();
    kept->Release();  // frees it now
  }
  {
    hostmedia::MediaRef ref("overreleased");
    // No reference was taken here, so this gives away the one that belongs to the creator.
    ref->Release();
    EXPECT_NE(BalanceReport().find("overreleased: released beyond the references taken"),
              std::string::npos)
        << BalanceReport();
  }
  // Recorded faults do not go away when references are returned. Without a new baseline, the check
  // that runs after every test would report these two deliberate ones.
  RebaseBalance();
  EXPECT_EQ(BalanceReport(), "");
}

}  // namespace
}  // namespace dravik::testing
