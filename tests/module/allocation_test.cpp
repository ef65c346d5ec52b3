// Out of memory at the module's entry points: whichever allocation fails,
// the entry point answers with a status and no exception leaves it. This
// binary replaces the global allocator, which the loaded module uses too.
#include <atomic>
#include <cstdlib>
#include <new>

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
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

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

}  // namespace
}  // namespace dravik::testing
