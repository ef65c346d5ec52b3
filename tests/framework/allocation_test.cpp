// Out of memory inside the information interface: the failure stays inside
// the component boundary. This binary replaces the global allocator so that
// a test can make it fail for the length of one call.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "crossfade/crossfade.h"
#include "effect_harness.h"

namespace {
std::atomic<bool> g_failAllocations{false};
}  // namespace

void* operator new(std::size_t size) {
  if (g_failAllocations.load(std::memory_order_relaxed)) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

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

}  // namespace
}  // namespace dravik
