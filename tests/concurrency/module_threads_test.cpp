// The module called from many threads at once, as a host of a module
// registered with the "Both" threading model may. Every test name starts
// with "Concurrent" so that the thread-checking pass selects them by name.
#include <atomic>
#include <thread>
#include <vector>

#include "dravik/platform/dialog.h"
#include "dravik/platform/dialog_automation.h"
#include "dravik/platform/typelib.h"
#include "late_binding.h"
#include "module_fixture.h"
#include "run_together.h"
#include "support/effect_harness.h"
#include "support/module_classes.h"

namespace dravik::testing {
namespace {

// Every class, asked for the interface it is named for, and the effects.
const std::span<const ModuleClass> kClasses = ModuleClasses();
const std::span<const ModuleClass> kEffects = ModuleEffects();

TEST_F(ModuleTest, ConcurrentCreationKeepsTheUnloadAnswerRight) {
  constexpr int kRounds = 30;
  std::atomic<int> workersLeft{kThreads};
  // The last thread polls the unload answer and toggles a server lock while
  // the others create and release objects of every class.
  RunTogether(kThreads + 1, [&](int t) {
    if (t == kThreads) {
      do {
        const HRESULT answer = m_module.canUnloadNow();
        EXPECT_TRUE(answer == S_OK || answer == S_FALSE) << std::hex << answer;
        ComPtr<IClassFactory> factory;
        ASSERT_EQ(m_module.getClassObject(CLSID_VideoWipe, IID_IClassFactory, factory.PutVoid()), S_OK);
        ASSERT_EQ(factory->LockServer(TRUE), S_OK);
        factory.Reset();
        EXPECT_EQ(m_module.canUnloadNow(), S_FALSE) << "a server lock is held";
        ASSERT_EQ(m_module.getClassObject(CLSID_VideoWipe, IID_IClassFactory, factory.PutVoid()), S_OK);
        ASSERT_EQ(factory->LockServer(FALSE), S_OK);
      } while (workersLeft.load() > 0);
      return;
    }
    for (int round = 0; round < kRounds; ++round) {
      for (const ModuleClass& row : kClasses) {
        ComPtr<IClassFactory> factory;
        ASSERT_EQ(m_module.getClassObject(*row.clsid, IID_IClassFactory, factory.PutVoid()), S_OK);
        ComPtr<IUnknown> object;
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, object.PutVoid()), S_OK);
        factory.Reset();
        ComPtr<IUnknown> other;
        EXPECT_EQ(object->QueryInterface(*row.answers, other.PutVoid()), S_OK);
        EXPECT_EQ(m_module.canUnloadNow(), S_FALSE) << "a live object holds the module";
      }
    }
    workersLeft.fetch_sub(1);
  });
  EXPECT_EQ(m_module.canUnloadNow(), S_OK) << "every lock and reference came back";
}

// What one effect made of fixed inputs: the output frame and audio at a few
// times, its texts and its icon's size.
struct EffectRun {
  std::vector<std::vector<BYTE>> frames;
  std::vector<std::vector<std::int16_t>> audio;
  std::vector<std::string> texts;
  bool operator==(const EffectRun&) const = default;
};

class ModuleThreads : public ModuleTest {
 protected:
  EffectRun RunEffect(REFCLSID clsid, unsigned seed);
};

// Drives one object of the class through a whole span on buffers of its own.
EffectRun ModuleThreads::RunEffect(REFCLSID clsid, unsigned seed) {
  constexpr LONG kWidth = 40, kHeight = 24;  // rows long enough for the vector paths
  EffectRun run;
  ComPtr<IDRVideoEffectPlugin> effect = Create<IDRVideoEffectPlugin>(clsid, IID_IDRVideoEffectPlugin);
  if (!effect) {
    ADD_FAILURE() << "no effect";
    return run;
  }
  ComPtr<IDRPluginInfo> info;
  EXPECT_EQ(effect.As(IID_IDRPluginInfo, &info), S_OK);
  BSTR shortName = nullptr, fullName = nullptr, description = nullptr, company = nullptr;
  GUID companyId{}, productId{};
  EXPECT_EQ(info->GetPluginInfo(&shortName, &fullName, &description, &company, &companyId, &productId), S_OK);
  for (BSTR s : {shortName, fullName, description, company}) run.texts.push_back(TakeTaskString(s));

  // The overlay and the chroma key have no icon; the answer is part of the run.
  ComPtr<IUnknown> icon;
  const HRESULT iconAnswer = info->GetPluginIcon(icon.Put());
  run.texts.push_back(std::to_string(iconAnswer));
  if (SUCCEEDED(iconAnswer)) {
    ComPtr<IPicture> picture;
    EXPECT_EQ(icon.As(IID_IPicture, &picture), S_OK);
    OLE_HANDLE handle = 0;
    platform::BitmapInfo bitmap;
    if (picture && picture->get_Handle(&handle) == S_OK &&
        platform::GetBitmapInfo(reinterpret_cast<HBITMAP>(static_cast<std::uintptr_t>(handle)), &bitmap)) {
      run.texts.emplace_back(reinterpret_cast<const char*>(bitmap.bits), bitmap.stride * bitmap.height);
    } else {
      ADD_FAILURE() << "no icon bitmap";
    }
  }
  // No dialog handler is installed, so the dialog ends as Cancel at once.
  EXPECT_EQ(info->DoPluginProperties(), S_OK);

  ComPtr<IUnknown> duplicate;
  EXPECT_EQ(info->MakeDuplicateInstance(duplicate.Put()), S_OK);
  ComPtr<IDRVideoEffectPlugin> twin;
  EXPECT_EQ(duplicate.As(IID_IDRVideoEffectPlugin, &twin), S_OK);

  hostmedia::Frame a(kWidth, kHeight, "a"), b(kWidth, kHeight, "b"), out(kWidth, kHeight, "out");
  hostmedia::AudioBlock audioA(64, "audioA"), audioB(64, "audioB"), audioOut(64, "audioOut");
  FillPattern(a, seed);
  FillPattern(b, seed + 1);
  FillPattern(audioA, seed);
  FillPattern(audioB, seed + 1);
  double duration = 0;
  EXPECT_EQ(effect->GetDuration(&duration), S_OK);
  EXPECT_EQ(effect->Init(), S_OK);
  EXPECT_EQ(effect->Start(static_cast<float>(duration), 30), S_OK);
  for (int step = 0; step <= 4; ++step) {
    const float time = static_cast<float>(duration * step / 4);
    EXPECT_EQ(effect->ProcessFrame(U(&a), U(&b), U(&audioA), U(&audioB), U(&out), U(&audioOut), time, step),
              S_OK);
    run.frames.push_back(out.bytes);
    run.audio.push_back(audioOut.samples);
  }
  LONG track = 0;
  EXPECT_EQ(effect->End(&track), S_OK);
  EXPECT_EQ(effect->Shutdown(), S_OK);
  ExpectAllReleased(a, b, out, audioA, audioB, audioOut);
  return run;
}

TEST_F(ModuleThreads, ConcurrentEffectsOnTheirOwnBuffersMatchOneThread) {
  // The duplicates are made through the registry.
  ASSERT_EQ(m_module.registerServer(), S_OK);
  const std::size_t graphicsBefore = platform::LiveGraphicsObjects();
  const std::size_t blocksBefore = platform::TaskMemLiveBlocks();
  // The threads are the module's first users since it was loaded, so its
  // first-use state (vector level, tables, information block, icons) is
  // set up while they race for it.
  std::vector<std::vector<EffectRun>> runs(kThreads);
  RunTogether(kThreads, [&](int t) {
    for (const ModuleClass& e : kEffects) runs[t].push_back(RunEffect(*e.clsid, 7));
  });
  std::vector<EffectRun> alone;
  for (const ModuleClass& e : kEffects) alone.push_back(RunEffect(*e.clsid, 7));
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(runs[t].size(), alone.size());
    for (std::size_t e = 0; e < alone.size(); ++e)
      EXPECT_TRUE(runs[t][e] == alone[e]) << "thread " << t << ", effect " << e;
  }
  CoFreeUnusedLibraries();  // the duplicates' server load
  EXPECT_EQ(platform::LiveGraphicsObjects(), graphicsBefore) << "icons left behind";
  EXPECT_EQ(platform::TaskMemLiveBlocks(), blocksBefore) << "task blocks left behind";
  EXPECT_EQ(m_module.canUnloadNow(), S_OK);
}

TEST_F(ModuleTest, ConcurrentLateBindingAndTypeLibraries) {
  const std::u16string path = platform::Utf8ToWide(DRAVIK_MODULE_PATH);
  std::vector<UINT> typeInfos(kThreads);
  // Each thread's first late-bound call may be the one that reads the
  // module's type library.
  RunTogether(kThreads, [&](int t) {
    const CLSID& clsid = *kEffects[t % kEffects.size()].clsid;
    for (int round = 0; round < 10; ++round) {
      ComPtr<IDRVideoEffectPlugin> effect = Create<IDRVideoEffectPlugin>(clsid, IID_IDRVideoEffectPlugin);
      ASSERT_TRUE(effect);
      // The effect interface is dual: its own dispatch part binds its methods.
      IDispatch* dispatch = effect.Get();
      ComPtr<ITypeInfo> info;
      EXPECT_EQ(dispatch->GetTypeInfo(0, 0, info.Put()), S_OK);
      double direct = -1, late = -2;
      ASSERT_EQ(effect->GetDuration(&direct), S_OK);
      VARIANT arg;
      VariantInit(&arg);
      arg.vt = VT_BYREF | VT_R8;
      arg.pdblVal = &late;
      DISPPARAMS params{&arg, nullptr, 1, 0};
      VARIANT result;
      VariantInit(&result);
      EXCEPINFO excep{};
      UINT argErr = 0;
      EXPECT_EQ(dispatch->Invoke(IdOf(dispatch, u"GetDuration"), GUID_NULL, 0, DISPATCH_METHOD,
                                 &params, &result, &excep, &argErr),
                S_OK);
      VariantClear(&result);
      EXPECT_EQ(late, direct);

      ComPtr<ITypeLib> lib;
      ASSERT_EQ(LoadTypeLib(path.c_str(), lib.Put()), S_OK);
      typeInfos[t] = lib->GetTypeInfoCount();
    }
  });
  for (int t = 1; t < kThreads; ++t) EXPECT_EQ(typeInfos[t], typeInfos[0]);
  EXPECT_GT(typeInfos[0], 0u);
  EXPECT_EQ(m_module.canUnloadNow(), S_OK);
}

TEST_F(ModuleTest, ConcurrentCreationThroughTheRegistryWhileUnusedServersAreFreed) {
  ASSERT_EQ(m_module.registerServer(), S_OK);
  constexpr int kRounds = 10;
  std::atomic<int> workersLeft{kThreads};
  // The fixture's own load keeps the module mapped, so freeing the servers'
  // loads only changes the runtime's server table under the creators.
  RunTogether(kThreads + 1, [&](int t) {
    if (t == kThreads) {
      do CoFreeUnusedLibraries();
      while (workersLeft.load() > 0);
      return;
    }
    for (int round = 0; round < kRounds; ++round) {
      for (const ModuleClass& row : kClasses) {
        ComPtr<IUnknown> object;
        EXPECT_EQ(CoCreateInstance(*row.clsid, nullptr, CLSCTX_INPROC_SERVER, *row.answers, object.PutVoid()),
                  S_OK);
        ComPtr<IClassFactory> factory;
        EXPECT_EQ(CoGetClassObject(*row.clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                   factory.PutVoid()),
                  S_OK);
      }
    }
    workersLeft.fetch_sub(1);
  });
  CoFreeUnusedLibraries();
  EXPECT_EQ(platform::ModuleLoadCount(m_module.module), 1) << "only the fixture's load is left";
  EXPECT_EQ(m_module.canUnloadNow(), S_OK);
}

TEST_F(ModuleTest, ConcurrentRegistrationsLeaveOneRegistration) {
  ASSERT_EQ(m_module.registerServer(), S_OK);
  const std::string once = RegistryText();
  ASSERT_EQ(m_module.unregisterServer(), S_OK);
  // Registering and unregistering race; whatever order they took, a final
  // registration must leave what one registration alone leaves.
  RunTogether(kThreads, [&](int t) {
    for (int round = 0; round < 3; ++round) {
      const HRESULT hr = t % 2 == 0 ? m_module.registerServer() : m_module.unregisterServer();
      EXPECT_EQ(hr, S_OK) << "thread " << t << ": " << platform::LastRegistryError();
    }
  });
  ASSERT_EQ(m_module.registerServer(), S_OK);
  EXPECT_EQ(RegistryText(), once);
}

// The duration a thread's user types into the dialog it has open.
thread_local std::string t_typedDuration;

TEST_F(ModuleTest, ConcurrentModalDialogsEachDriveTheirOwnEffect) {
  constexpr int kDurationField = 205;
  std::atomic<int> shown{0};
  // One process-wide handler, as a host installs it; it runs on the thread
  // whose dialog is open and types that thread's value.
  platform::DialogHandler previous = platform::SetDialogAutomation([&](platform::DialogAutomation& d) {
    ++shown;
    EXPECT_TRUE(d.Type(kDurationField, t_typedDuration));
    EXPECT_TRUE(d.Click(IDOK));
  });
  const CLSID* const fades[] = {&CLSID_VideoCrossFade, &CLSID_VideoFadeIn, &CLSID_VideoFadeOut};
  constexpr int kRounds = 5;
  RunTogether(kThreads, [&](int t) {
    for (int round = 0; round < kRounds; ++round) {
      for (const CLSID* clsid : fades) {
        auto info = Create<IDRPluginInfo>(*clsid, IID_IDRPluginInfo);
        ASSERT_TRUE(info);
        const double wanted = 1 + t + round / 8.0;
        t_typedDuration = std::to_string(wanted);
        EXPECT_EQ(info->DoPluginProperties(), S_OK);
        ComPtr<IDRVideoEffectPlugin> effect;
        ASSERT_EQ(info.As(IID_IDRVideoEffectPlugin, &effect), S_OK);
        double duration = 0;
        EXPECT_EQ(effect->GetDuration(&duration), S_OK);
        EXPECT_EQ(duration, wanted) << "thread " << t;
      }
    }
  });
  platform::SetDialogAutomation(std::move(previous));
  EXPECT_EQ(shown.load(), kThreads * kRounds * static_cast<int>(std::size(fades)));
  EXPECT_EQ(platform::LiveDialogs(), 0u);
  EXPECT_EQ(m_module.canUnloadNow(), S_OK);
}

TEST(ModuleLoading, ConcurrentLoadsAndFreesOfTheModule) {
  // No load is held across the threads' own, so the module is unmapped and
  // mapped again while other threads load it, and its records in the
  // runtime's tables are retired and taken back under them.
  constexpr int kRounds = 20;
  RunTogether(kThreads, [&](int t) {
    for (int round = 0; round < kRounds; ++round) {
      LoadedModule module;
      std::string error;
      ASSERT_TRUE(module.Load(DRAVIK_MODULE_PATH, &error)) << error;
      ComPtr<IClassFactory> factory;
      ASSERT_EQ(module.getClassObject(CLSID_VideoWipe, IID_IClassFactory, factory.PutVoid()), S_OK);
      ComPtr<IDRPluginInfo> info;
      ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDRPluginInfo, info.PutVoid()), S_OK);
      factory.Reset();
      // The icon is read from the module's resources, which must belong to
      // the mapping this thread holds.
      ComPtr<IUnknown> icon;
      EXPECT_EQ(info->GetPluginIcon(icon.Put()), S_OK) << "thread " << t << ", round " << round;
      icon.Reset();
      info.Reset();
      // Other threads' objects may still hold the module, so this thread's
      // load goes without the unload check of LoadedModule::Free.
      platform::FreeModule(module.module);
    }
  });
  EXPECT_FALSE(platform::LoadModule("", nullptr));
}

}  // namespace
}  // namespace dravik::testing
