// Out of memory at the module's entry points: whichever allocation fails,
// the entry point answers with a status and no exception leaves it. This
// binary replaces the global allocator, which the loaded module uses too.
#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <optional>

#include "module_fixture.h"

namespace {
// The allocation number that fails (counted from 1 once armed); 0: none.
std::atomic<long> g_failAt{0};
std::atomic<long> g_count{0};
}  // namespace

void* operator new(std::size_t size) {
  if (g_failAt.load(std::memory_order_relaxed) != 0 &&
      g_count.fetch_add(1, std::memory_order_relaxed) + 1 == g_failAt.load()) {
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Not inlined: GCC pairs an inlined free with the new it sees inlined at
// the call site and calls the pair mismatched, though both replacements
// are malloc and free.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace dravik::testing {
namespace {

// Runs `call` with its n-th allocation failing; false when it threw.
bool RunFailingAt(long n, HRESULT (*call)(), HRESULT* hr) {
  g_count = 0;
  g_failAt = n;
  bool threw = false;
  try {
    *hr = call();
  } catch (...) {
    threw = true;
  }
  g_failAt = 0;
  return !threw;
}

// How many allocations a call makes when none fails.
long AllocationsOf(HRESULT (*call)()) {
  g_count = 0;
  g_failAt = -1;  // counts, never matches
  call();
  g_failAt = 0;
  return g_count.load();
}

TEST_F(ModuleTest, RegistrationOutOfMemoryAnswersWithAStatus) {
  ASSERT_EQ(m_module.registerServer(), S_OK);  // first-use state set up
  const long total = AllocationsOf(m_module.registerServer);
  ASSERT_GT(total, 0);
  // A sample of failure points across the whole registration.
  const long step = total / 200 + 1;
  for (long n = 1; n <= total; n += step) {
    HRESULT hr = S_OK;
    ASSERT_TRUE(RunFailingAt(n, m_module.registerServer, &hr))
        << "an exception left DllRegisterServer at allocation " << n << " of " << total;
  }
  // Whatever a failure left behind, a registration with memory repairs it.
  EXPECT_EQ(m_module.registerServer(), S_OK);
}

TEST_F(ModuleTest, UnregistrationOutOfMemoryStillAnswersZero) {
  ASSERT_EQ(m_module.registerServer(), S_OK);
  const long total = AllocationsOf(m_module.unregisterServer);
  ASSERT_GT(total, 0);
  const long step = total / 200 + 1;
  for (long n = 1; n <= total; n += step) {
    ASSERT_EQ(m_module.registerServer(), S_OK);
    HRESULT hr = E_FAIL;
    ASSERT_TRUE(RunFailingAt(n, m_module.unregisterServer, &hr))
        << "an exception left DllUnregisterServer at allocation " << n << " of " << total;
    EXPECT_EQ(hr, S_OK) << n;
  }
}

// Late binding reads the module's type library on first use, which
// allocates; each attempt loads the module afresh so that it reads it again.
IDispatch* g_dispatch = nullptr;

HRESULT FirstLateBoundCall() {
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"Start")};
  DISPID id = 0;
  return g_dispatch->GetIDsOfNames(GUID_NULL, names, 1, 0, &id);
}

TEST_F(ModuleTest, LateBindingOutOfMemoryAnswersWithAStatus) {
  long total = 0;
  for (long n = 0; n == 0 || n <= total; n += total / 100 + 1) {
    m_module.Free();
    LoadedModule fresh;
    std::string error;
    ASSERT_TRUE(fresh.Load(DRAVIK_MODULE_PATH, &error)) << error;
    m_module = fresh;
    {
      auto plugin = Create<IDRVideoEffectPlugin>(CLSID_VideoCrossFade, IID_IDRVideoEffectPlugin);
      ASSERT_TRUE(plugin);
      g_dispatch = plugin.Get();
      if (n == 0) {
        total = AllocationsOf(FirstLateBoundCall);
        ASSERT_GT(total, 0);
        continue;
      }
      HRESULT hr = S_OK;
      ASSERT_TRUE(RunFailingAt(n, FirstLateBoundCall, &hr))
          << "an exception left GetIDsOfNames at allocation " << n << " of " << total;
      EXPECT_EQ(FirstLateBoundCall(), S_OK) << "a failed first read is tried again";
    }
  }
}

// What a host obtains while memory runs out, from the class object to the
// strings and the icon, is released in full whichever allocation fails: the
// module can unload after each attempt and the runtime holds what it held.
struct HandoutCase {
  const char* name;
  // Takes and releases everything it got; runs with one allocation failing.
  std::function<void(LoadedModule&)> run;
};

ComPtr<IDRPluginInfo> InfoOf(LoadedModule& m, REFCLSID clsid, IUnknown* outer = nullptr) {
  ComPtr<IClassFactory> f;
  if (FAILED(m.getClassObject(clsid, IID_IClassFactory, f.PutVoid()))) return {};
  ComPtr<IUnknown> inner;
  ComPtr<IDRPluginInfo> info;
  if (outer) {
    f->CreateInstance(outer, IID_IUnknown, inner.PutVoid());
    return {};
  }
  f->CreateInstance(nullptr, IID_IDRPluginInfo, info.PutVoid());
  return info;
}

// An outer object, on the test's stack, that answers no question.
struct RefusingOuterPart : Implements<RefusingOuterPart, IUnknown> {
  std::optional<HRESULT> OnQuery(REFIID, void**) { return E_NOINTERFACE; }
};
using RefusingOuter = OwnedObject<RefusingOuterPart>;

const HandoutCase kHandouts[] = {
    {"class object and instance", [](LoadedModule& m) { InfoOf(m, CLSID_VideoWipe); }},
    {"aggregated instance",
     [](LoadedModule& m) {
       RefusingOuter outer;
       InfoOf(m, CLSID_VideoWatermark, &outer);
     }},
    {"information strings",
     [](LoadedModule& m) {
       auto info = InfoOf(m, CLSID_VideoFadeOut);
       if (!info) return;
       BSTR s[4] = {};
       GUID company{}, product{};
       info->GetPluginInfo(&s[0], &s[1], &s[2], &s[3], &company, &product);
       for (BSTR text : s) CoTaskMemFree(text);
     }},
    {"icon through each interface",
     [](LoadedModule& m) {
       auto info = InfoOf(m, CLSID_VideoCrossFade);
       if (!info) return;
       IUnknown* icon = nullptr;
       if (SUCCEEDED(info->GetPluginIcon(&icon))) icon->Release();
       ComPtr<IEffectEntry> entry;
       icon = nullptr;
       if (SUCCEEDED(info.As(IID_IEffectEntry, &entry)) && SUCCEEDED(entry->GetIcon(&icon))) {
         icon->Release();
       }
     }},
    {"duplicate through the registry",
     [](LoadedModule& m) {
       auto info = InfoOf(m, CLSID_VideoChromaKey);
       if (!info) return;
       ComPtr<IUnknown> copy;
       info->MakeDuplicateInstance(copy.Put());
     }},
};

TEST_F(ModuleTest, HandoutsUnderOutOfMemoryAreReleasedInFull) {
  ASSERT_EQ(m_module.registerServer(), S_OK);
  for (const HandoutCase& c : kHandouts) {
    SCOPED_TRACE(c.name);
    c.run(m_module);  // first-use state set up
    CoFreeUnusedLibraries();
    const platform::RuntimeBalance before = platform::CurrentRuntimeBalance();
    g_count = 0;
    g_failAt = -1;
    c.run(m_module);
    g_failAt = 0;
    const long total = g_count.load();
    ASSERT_GT(total, 0);
    RecordProperty(c.name, static_cast<int>(total));  // failure points tried
    for (long n = 1; n <= total; ++n) {
      g_count = 0;
      g_failAt = n;
      bool threw = false;
      try {
        c.run(m_module);
      } catch (...) {
        threw = true;
      }
      g_failAt = 0;
      ASSERT_FALSE(threw) << "an exception left the module at allocation " << n << " of " << total;
      CoFreeUnusedLibraries();
      EXPECT_EQ(m_module.canUnloadNow(), S_OK) << "allocation " << n << " of " << total;
      EXPECT_TRUE(platform::CurrentRuntimeBalance() == before) << "allocation " << n << " of " << total;
    }
  }
}

}  // namespace
}  // namespace dravik::testing
