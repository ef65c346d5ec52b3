// The object base and the information block, seen through the cross fade's
// component interfaces.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "crossfade/crossfade.h"
#include "dravik/numeric/arith.h"
#include "dravik/framework/module_state.h"
#include "effect_harness.h"
#include "outer_object.h"

namespace dravik {
namespace {

using testing::Effect;
using testing::TakeTaskString;

// Requests for IUnknown and IPluginEntry give one address, and requests for IDispatch and
// IVideoCrossFade give another. The comparisons are on raw pointers, so they pin which base of the
// object answers each interface id; reordering the bases can break them.
TEST(ObjectBase, InterfaceTableAndIdentity) {
  Effect fx{CreateVideoCrossFade};
  void* unknown = nullptr;
  void* entry = nullptr;
  void* dispatch = nullptr;
  void* own = nullptr;
  ASSERT_EQ(fx.plugin->QueryInterface(IID_IUnknown, &unknown), S_OK);
  ASSERT_EQ(fx.plugin->QueryInterface(IID_IPluginEntry, &entry), S_OK);
  ASSERT_EQ(fx.plugin->QueryInterface(IID_IDispatch, &dispatch), S_OK);
  ASSERT_EQ(fx.plugin->QueryInterface(IID_IVideoCrossFade, &own), S_OK);
  EXPECT_EQ(unknown, entry);
  EXPECT_EQ(dispatch, own);
  EXPECT_NE(unknown, static_cast<void*>(fx.plugin.Get()));
  // Each successful query added a reference. Every COM interface starts with the IUnknown methods,
  // so one cast is enough to release all four.
  for (void* p : {unknown, entry, dispatch, own}) static_cast<IUnknown*>(p)->Release();

  // Starts as a non-null value so that the null check proves a refused query clears the output.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(fx.plugin->QueryInterface(IID_IVideoWipe, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(fx.plugin->QueryInterface(IID_IDRVideoEffectPlugin, nullptr), E_POINTER);
}

TEST(ObjectBase, EveryLiveObjectLocksTheModule) {
  // Counts are compared with a baseline, since the module's lock count is shared by the whole
  // process. The inner block ends both effects before the last check.
  const long before = ModuleLockCount();
  {
    Effect one{CreateVideoCrossFade};
    Effect two{CreateVideoCrossFade};
    EXPECT_EQ(ModuleLockCount(), before + 2);
  }
  EXPECT_EQ(ModuleLockCount(), before);
}

TEST(ObjectBase, AggregationDelegatesToTheOuterObject) {
  testing::OuterObject outer;
  void* out = nullptr;
  // An aggregated object may be asked only for IUnknown at creation, because the outer object
  // needs the inner one's own, non-delegating IUnknown to control its lifetime.
  EXPECT_EQ(CreateVideoCrossFade(&outer, IID_IDRVideoEffectPlugin, &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);
  ASSERT_EQ(CreateVideoCrossFade(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)), S_OK);
  IDRVideoEffectPlugin* plugin = nullptr;
  ASSERT_EQ(outer.inner->QueryInterface(IID_IDRVideoEffectPlugin, reinterpret_cast<void**>(&plugin)), S_OK);
  EXPECT_EQ(outer.ReferenceCount(), 2);  // the inner interface's reference is the outer's
  void* identity = nullptr;
  // A query on the inner interface goes to the outer object, so a client sees one identity
  // whichever interface it holds.
  ASSERT_EQ(plugin->QueryInterface(IID_IUnknown, &identity), S_OK);
  EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
  static_cast<IUnknown*>(identity)->Release();
  plugin->Release();
  EXPECT_EQ(outer.ReferenceCount(), 1);
  const long locks = ModuleLockCount();
  // This drops the inner object's own last reference. It is destroyed here and gives back its
  // module lock, while the outer object is still in scope.
  outer.inner->Release();
  EXPECT_EQ(ModuleLockCount(), locks - 1);
}

TEST(SharedOperations, TimingAndEnd) {
  Effect fx{CreateVideoCrossFade};
  EXPECT_EQ(fx.Duration(), 2.0);
  EXPECT_EQ(fx.BeginOffset(), -2.0);
  EXPECT_EQ(fx.EndOffset(), -2.0);
  EXPECT_EQ(fx.plugin->Init(), S_OK);
  EXPECT_EQ(fx.plugin->Shutdown(), S_OK);
  EXPECT_EQ(fx.plugin->End(nullptr), S_OK);
  // Starts at 0 so that the 2 below must have been written by End. End takes a null pointer, while
  // GetDuration refuses one.
  LONG track = 0;
  EXPECT_EQ(fx.plugin->End(&track), S_OK);
  EXPECT_EQ(track, 2);
  EXPECT_EQ(fx.plugin->GetDuration(nullptr), E_POINTER);
  EXPECT_EQ(fx.plugin->Start(4.0f, 120), S_OK);
  // A second Start without an End between them is accepted, and its values replace the first: the
  // fields read below hold 2.0 and 60, not 4.0 and 120.
  EXPECT_EQ(fx.plugin->Start(2.0f, 60), S_OK);
  auto* object = static_cast<CVideoCrossFade*>(fx.plugin.Get());
  EXPECT_EQ(object->m_totalTime, 2.0f);
  EXPECT_EQ(object->m_totalFrames, 60);
}

TEST(Information, NamesVersionAndType) {
  Effect fx{CreateVideoCrossFade};
  const std::size_t live = platform::TaskMemLiveBlocks();
  BSTR s[4] = {};
  GUID company{}, product{};
  ASSERT_EQ(fx.info->GetPluginInfo(&s[0], &s[1], &s[2], &s[3], &company, &product), S_OK);
  // Each string is one task memory block owned by the caller. TakeTaskString frees what it reads,
  // so four calls bring the count back to the baseline.
  EXPECT_EQ(platform::TaskMemLiveBlocks(), live + 4);
  EXPECT_EQ(TakeTaskString(s[0]), "CrossFade");
  EXPECT_EQ(TakeTaskString(s[1]), "Video Cross Fade");
  EXPECT_EQ(TakeTaskString(s[2]), "Blend one video to another over time");
  EXPECT_EQ(TakeTaskString(s[3]), "Tamberlin Inc.");
  EXPECT_EQ(platform::TaskMemLiveBlocks(), live);
  EXPECT_EQ(company, CompanyIdTamberlin);
  EXPECT_EQ(product, ProductIdDravik);
  // Every output is optional, and a string nobody asked for leaves no block behind.
  EXPECT_EQ(fx.info->GetPluginInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(platform::TaskMemLiveBlocks(), live);

  // Starts at -1 so that the zeros expected for minor and build can't be leftovers.
  LONG major = -1, minor = -1, build = -1;
  EXPECT_EQ(fx.info->GetPluginVersion(&major, &minor, &build), S_OK);
  EXPECT_EQ((std::vector<LONG>{major, minor, build}), (std::vector<LONG>{1, 0, 0}));
  GUID type{};
  EXPECT_EQ(fx.info->GetPluginType(&type), S_OK);
  EXPECT_EQ(type, PluginTypeTwoClip);
  EXPECT_EQ(fx.info->DoPluginProperties(), S_OK);
}

TEST(Information, IconIsMadeOnceAndShared) {
  Effect fx{CreateVideoCrossFade};
  // Taken after the effect exists but before any icon request, so the rise by one shows that the
  // bitmap is made on demand, not with the object.
  const std::size_t graphics = platform::LiveGraphicsObjects();
  EXPECT_EQ(fx.info->GetPluginIcon(nullptr), S_OK);  // only makes the picture
  EXPECT_EQ(platform::LiveGraphicsObjects(), graphics + 1);
  ComPtr<IUnknown> first, second, viaEntry;
  ASSERT_EQ(fx.info->GetPluginIcon(first.Put()), S_OK);
  ASSERT_EQ(fx.info->GetPluginIcon(second.Put()), S_OK);
  EXPECT_EQ(first.Get(), second.Get());
  ComPtr<IPluginEntry> entry;
  ASSERT_EQ(fx.plugin->QueryInterface(IID_IPluginEntry, entry.PutVoid()), S_OK);
  ASSERT_EQ(entry->GetIcon(viaEntry.Put()), S_OK);
  EXPECT_EQ(viaEntry.Get(), first.Get());

  ComPtr<IPicture> picture;
  ASSERT_EQ(first->QueryInterface(IID_IPicture, picture.PutVoid()), S_OK);
  SHORT kind = 0;
  OLE_XSIZE_HIMETRIC w = 0;
  OLE_YSIZE_HIMETRIC h = 0;
  EXPECT_EQ(picture->get_Type(&kind), S_OK);
  EXPECT_EQ(kind, 1);
  picture->get_Width(&w);
  picture->get_Height(&h);
  // HIMETRIC units are 0.01 mm, 2540 to the inch: 80 * 2540 / 96 = 2116.67 and 60 * 2540 / 96 =
  // 1587.5, both rounded to nearest.
  EXPECT_EQ(w, 2117);  // 80 pixels at 96 dots per inch
  EXPECT_EQ(h, 1588);  // 60 pixels
  OLE_HANDLE handle = 0;
  ASSERT_EQ(picture->get_Handle(&handle), S_OK);
  platform::BitmapInfo bits;
  // OLE_HANDLE is a 32-bit integer, so it is widened to pointer size before the cast to a handle.
  ASSERT_TRUE(platform::GetBitmapInfo(reinterpret_cast<HBITMAP>(static_cast<std::uintptr_t>(handle)), &bits));
  EXPECT_EQ(bits.width, 80);
  EXPECT_EQ(bits.height, 60);

  // The picture and its bitmap go with the last reference.
  first.Reset(); second.Reset(); viaEntry.Reset(); picture.Reset(); entry.Reset();
  // The effect keeps its own reference to the picture, so the bitmap goes only after both
  // remaining interfaces on the effect are released too.
  fx.info.Reset();
  fx.plugin.Reset();
  EXPECT_EQ(platform::LiveGraphicsObjects(), graphics);
}

TEST(Information, EntryInterfaces) {
  Effect fx{CreateVideoCrossFade};
  ComPtr<IPluginEntry> plugin;
  ComPtr<IEffectEntry> effect;
  ASSERT_EQ(fx.plugin->QueryInterface(IID_IPluginEntry, plugin.PutVoid()), S_OK);
  ASSERT_EQ(fx.plugin->QueryInterface(IID_IEffectEntry, effect.PutVoid()), S_OK);
  IID iid{};
  EXPECT_EQ(plugin->GetInfoInterfaceId(&iid), S_OK);
  EXPECT_EQ(iid, IID_IDRPluginInfo);
  EXPECT_EQ(effect->GetEffectInterfaceId(&iid), S_OK);
  EXPECT_EQ(iid, IID_IDRVideoEffectPlugin);
  EXPECT_EQ(effect->Reserved3(nullptr), S_OK);
  EXPECT_EQ(effect->Reserved4(nullptr), S_OK);
  EXPECT_EQ(plugin->ShowProperties(), S_OK);
  ComPtr<IUnknown> a, b;
  // Here the first request comes through the effect entry, and the information interface must then
  // return that same picture.
  ASSERT_EQ(effect->GetIcon(a.Put()), S_OK);
  ASSERT_EQ(fx.info->GetPluginIcon(b.Put()), S_OK);
  EXPECT_EQ(a.Get(), b.Get());
}

TEST(Information, DuplicateNeedsTheClassRegistered) {
  Effect fx{CreateVideoCrossFade};
  // Non-null at first, to show that a failed duplication clears the output.
  IUnknown* duplicate = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(fx.info->MakeDuplicateInstance(&duplicate), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(duplicate, nullptr);
}

}  // namespace
// The one double-to-integer conversion every kernel uses: truncation
// toward zero, and INT32_MIN for a NaN or a value outside the 32-bit range,
// as the x86 truncating conversion gives, on every platform.
TEST(Arithmetic, TruncToInt32MatchesTheTruncatingConversion) {
  const double inf = std::numeric_limits<double>::infinity();
  // INT32_MIN is the result both for inputs that truncate to it, such as -2147483648.9, and for
  // those out of range, so a caller can't tell the two apart from the result.
  const struct {
    double in;
    std::int32_t out;
  } cases[] = {
      {0.0, 0},
      {-0.0, 0},
      {1.9, 1},
      {-1.9, -1},
      {-0.5, 0},
      {255.99999999, 255},
      {2147483647.0, INT32_MAX},
      {2147483647.9, INT32_MAX},
      {2147483648.0, INT32_MIN},
      {-2147483648.0, INT32_MIN},
      {-2147483648.9, INT32_MIN},
      {-2147483649.0, INT32_MIN},
      {1e300, INT32_MIN},
      {inf, INT32_MIN},
      {-inf, INT32_MIN},
      {std::numeric_limits<double>::quiet_NaN(), INT32_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(TruncToInt32(c.in), c.out) << c.in;
  // The narrow forms wrap instead of clamping: 256.5 truncates to 256, whose low byte is 0, and
  // -1.5 to -1, whose low byte is 255. Likewise 32768 is 0x8000, which reads as -32768 in 16
  // signed bits.
  EXPECT_EQ(TruncToByte(256.5), 0);
  EXPECT_EQ(TruncToByte(-1.5), 255);
  EXPECT_EQ(TruncToSample(32768.0), -32768);
}

}  // namespace dravik
