// The icons the seven effects hand out through the loaded module: each its
// own bitmap resource, the overlay and the chroma key none.
#include <cstring>

#include "module_fixture.h"
#include "support/effect_harness.h"
#include "support/module_classes.h"

namespace dravik::testing {
namespace {

struct IconRow {
  const char* name;
  const CLSID* clsid;
  unsigned bitmap;  // 0: the module holds none for the class
};

const IconRow kIcons[] = {
    {"VideoCrossFade", &CLSID_VideoCrossFade, 202}, {"VideoFadeIn", &CLSID_VideoFadeIn, 203},
    {"VideoFadeOut", &CLSID_VideoFadeOut, 204},     {"VideoWipe", &CLSID_VideoWipe, 207},
    {"VideoWatermark", &CLSID_VideoWatermark, 215}, {"VideoOverlay", &CLSID_VideoOverlay, 0},
    {"VideoChromaKey", &CLSID_VideoChromaKey, 0},
};

// The pixels of a bitmap, row by row without the padding.
std::vector<unsigned char> Pixels(HBITMAP bitmap) {
  platform::BitmapInfo info;
  if (!platform::GetBitmapInfo(bitmap, &info)) return {};
  std::vector<unsigned char> out;
  for (int y = 0; y < info.height; ++y) {
    const unsigned char* row = info.bits + static_cast<std::size_t>(y) * info.stride;
    out.insert(out.end(), row, row + 3 * static_cast<std::size_t>(info.width));
  }
  return out;
}

TEST_F(ModuleTest, EachEffectHandsOutItsOwnBitmapAsItsIcon) {
  for (const auto& row : kIcons) {
    SCOPED_TRACE(row.name);
    auto info = Create<IDRPluginInfo>(*row.clsid, IID_IDRPluginInfo);
    ASSERT_TRUE(info);
    ComPtr<IEffectEntry> entry;
    ASSERT_EQ(info.As(IID_IEffectEntry, &entry), S_OK);
    IUnknown* const untouched = reinterpret_cast<IUnknown*>(0x10);
    IUnknown* icon = untouched;
    IUnknown* viaEntry = untouched;

    if (row.bitmap == 0) {
      EXPECT_EQ(info->GetPluginIcon(&icon), E_ICON_CANTLOAD);
      EXPECT_EQ(icon, untouched);
      // The effect entry builds its own picture straight into the caller's
      // reference, which it clears first.
      EXPECT_EQ(entry->GetIcon(&viaEntry), E_ICON_CANTLOAD);
      EXPECT_EQ(viaEntry, nullptr);
      continue;
    }

    ASSERT_EQ(info->GetPluginIcon(&icon), S_OK);
    auto held = ComPtr<IUnknown>::Attach(icon);  // the caller's reference
    ASSERT_EQ(entry->GetIcon(&viaEntry), S_OK);
    auto shared = ComPtr<IUnknown>::Attach(viaEntry);
    EXPECT_EQ(viaEntry, icon);

    ComPtr<IPicture> picture;
    ASSERT_EQ(icon->QueryInterface(IID_IPicture, picture.PutVoid()), S_OK);
    OLE_HANDLE handle = 0;
    ASSERT_EQ(picture->get_Handle(&handle), S_OK);
    const auto got = Pixels(reinterpret_cast<HBITMAP>(static_cast<std::uintptr_t>(handle)));
    EXPECT_EQ(got.size(), 80u * 60u * 3u);

    HBITMAP expected = LoadBitmapW(m_module.module, MAKEINTRESOURCEW(row.bitmap));
    ASSERT_NE(expected, nullptr);
    EXPECT_TRUE(got == Pixels(expected)) << "not bitmap " << row.bitmap;
    DeleteObject(expected);
  }
  EXPECT_EQ(m_module.canUnloadNow(), S_OK);
}

// Each effect duplicates itself through its registry entry; the watermark's
// class key is spelt with a lower-case "d", which the lookup must still find.
TEST_F(ModuleTest, EveryEffectDuplicatesItsOwnClass) {
  ASSERT_EQ(m_module.registerServer(), S_OK);
  for (const ModuleClass& row : ModuleEffects()) {
    const CLSID* clsid = row.clsid;
    const IID* own = row.own;
    SCOPED_TRACE(GuidKey(*clsid));
    auto info = Create<IDRPluginInfo>(*clsid, IID_IDRPluginInfo);
    ASSERT_TRUE(info);
    ComPtr<IUnknown> copy;
    ASSERT_EQ(info->MakeDuplicateInstance(copy.Put()), S_OK);
    ASSERT_TRUE(copy);
    EXPECT_NE(static_cast<void*>(copy.Get()), static_cast<void*>(info.Get()));
    ComPtr<IUnknown> ownInterface;
    EXPECT_EQ(copy->QueryInterface(*own, ownInterface.PutVoid()), S_OK);
  }
}

}  // namespace
}  // namespace dravik::testing
