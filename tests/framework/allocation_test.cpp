// Out of memory inside the information interface: the failure stays inside
// the component boundary. This binary replaces the global allocator so that
// a test can make it fail for the length of one call.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "crossfade/crossfade.h"
#include "dravik/framework/module_state.h"
#include "effect_harness.h"

namespace {
std::atomic<bool> g_failAllocations{false};
}  // namespace

void* operator new(std::size_t size) {
  if (g_failAllocations.load(std::memory_order_relaxed)) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Not inlined: GCC pairs an inlined free with the new it sees inlined at
// the call site and calls the pair mismatched, though both replacements
// are malloc and free.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace dravik {
namespace {

using testing::Effect;

TEST(InformationOutOfMemory, StringsThatCannotBeMadeAreNullAndTheCallSucceeds) {
  Effect fx{CreateVideoCrossFade};
  const std::size_t live = platform::TaskMemLiveBlocks();
  BSTR s[4] = {reinterpret_cast<BSTR>(1), reinterpret_cast<BSTR>(1), reinterpret_cast<BSTR>(1),
               reinterpret_cast<BSTR>(1)};
  GUID company{}, product{};
  HRESULT hr = E_FAIL;
  bool threw = false;
  g_failAllocations = true;
  try {
    hr = fx.info->GetPluginInfo(&s[0], &s[1], &s[2], &s[3], &company, &product);
  } catch (...) {
    threw = true;
  }
  g_failAllocations = false;

  ASSERT_FALSE(threw) << "an exception left GetPluginInfo";
  EXPECT_EQ(hr, S_OK);
  for (BSTR text : s) EXPECT_EQ(text, nullptr);
  EXPECT_EQ(platform::TaskMemLiveBlocks(), live);
  EXPECT_EQ(company, CompanyIdTamberlin);
  EXPECT_EQ(product, ProductIdDravik);
}

TEST(InformationOutOfMemory, PropertiesDialogThatCannotBeMadeLeavesTheSettings) {
  Effect fx{CreateVideoCrossFade};
  // A loaded module knows its instance from the start; this binary learns
  // it on first use, which must not be the failing call.
  ModuleInstance();
  HRESULT hr = E_FAIL;
  bool threw = false;
  g_failAllocations = true;
  try {
    hr = fx.info->DoPluginProperties();
  } catch (...) {
    threw = true;
  }
  g_failAllocations = false;

  ASSERT_FALSE(threw) << "an exception left DoPluginProperties";
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(fx.Duration(), 2.0);
}

TEST(InformationOutOfMemory, IconThatCannotBeLoadedIsMadeOnALaterRequest) {
  Effect fx{CreateVideoCrossFade};
  ModuleInstance();  // see above
  IUnknown* const untouched = reinterpret_cast<IUnknown*>(0x10);
  IUnknown* icon = untouched;
  HRESULT hr = E_FAIL;
  bool threw = false;
  g_failAllocations = true;
  try {
    hr = fx.info->GetPluginIcon(&icon);
  } catch (...) {
    threw = true;
  }
  g_failAllocations = false;

  ASSERT_FALSE(threw) << "an exception left GetPluginIcon";
  EXPECT_EQ(hr, E_ICON_CANTLOAD);
  EXPECT_EQ(icon, untouched);
  ASSERT_EQ(fx.info->GetPluginIcon(&icon), S_OK);
  ASSERT_NE(icon, untouched);
  icon->Release();
}

}  // namespace
}  // namespace dravik
