// The platform runtime's basic services.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "dravik/framework/effect.h"
#include "dravik/framework/module_state.h"
#include "dravik/platform/com_ptr.h"
#include "dravik/platform/runtime.h"

namespace dravik {
namespace {

TEST(Platform, ResourceScopeRestoresThePreviousSelection) {
  HMODULE self = ModuleInstance();
  ASSERT_NE(self, nullptr);
  platform::SetCurrentResourceModule(nullptr);
  {
    platform::ResourceScope outer(self);
    EXPECT_EQ(platform::CurrentResourceModule(), self);
    {
      platform::ResourceScope inner(nullptr);
      EXPECT_EQ(platform::CurrentResourceModule(), nullptr);
    }
    EXPECT_EQ(platform::CurrentResourceModule(), self);
  }
  EXPECT_EQ(platform::CurrentResourceModule(), nullptr);
}

TEST(Platform, BitmapsComeFromTheSelectedModuleOnly) {
  platform::ResourceScope none(nullptr);
  IPicture* picture = nullptr;
  EXPECT_EQ(MakeIconPicture(202, &picture), E_ICON_CANTLOAD);
  platform::ResourceScope self(ModuleInstance());
  EXPECT_EQ(MakeIconPicture(208, &picture), E_ICON_CANTLOAD);  // the module holds no 208
  ASSERT_EQ(MakeIconPicture(215, &picture), S_OK);
  picture->Release();
}

TEST(Platform, PictureWritesItselfAsBmp) {
  platform::ResourceScope self(ModuleInstance());
  IPicture* picture = nullptr;
  ASSERT_EQ(MakeIconPicture(207, &picture), S_OK);
  const std::string path = ::testing::TempDir() + "icon207.bmp";
  ASSERT_EQ(platform::SavePictureToFile(picture, path), S_OK);
  picture->Release();
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto resource = platform::FindResource(ModuleInstance(), "BITMAP", 207);
  ASSERT_EQ(bytes.size(), resource.size());
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  // Same pixels as the resource the picture was made from.
  EXPECT_EQ(bytes.substr(54), std::string(resource.begin() + 54, resource.end()));
  std::remove(path.c_str());
}

TEST(Platform, PictureCreationChecksItsArguments) {
  void* out = reinterpret_cast<void*>(1);
  PICTDESC desc{};
  desc.cbSizeofstruct = sizeof desc;
  desc.picType = PICTYPE_BITMAP;
  desc.bmp.hbitmap = reinterpret_cast<HBITMAP>(static_cast<std::uintptr_t>(0xDEAD0));
  EXPECT_EQ(OleCreatePictureIndirect(&desc, IID_IPicture, TRUE, &out), E_INVALIDARG);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(OleCreatePictureIndirect(nullptr, IID_IPicture, TRUE, nullptr), E_POINTER);
}

TEST(Platform, DebugOutputGoesToTheSink) {
  std::string seen;
  auto previous = platform::SetDebugOutputSink([&](std::string_view s) { seen += s; });
  OutputDebugStringA("one\n");
  OutputDebugStringA("two\n");
  platform::SetDebugOutputSink(std::move(previous));
  EXPECT_EQ(seen, "one\ntwo\n");
}

TEST(Platform, SystemStringsAndTextConversion) {
  BSTR s = SysAllocString(u"Dravik");
  EXPECT_EQ(SysStringLen(s), 6u);
  EXPECT_EQ(std::u16string_view(s), u"Dravik");
  SysFreeString(s);
  EXPECT_EQ(platform::AnsiToWide("caf\xE9 \x80"), u"caf\u00E9 \u20AC");
  EXPECT_EQ(platform::WideToUtf8(u"caf\u00E9 \U0001F600"), "caf\xC3\xA9 \xF0\x9F\x98\x80");
  EXPECT_EQ(platform::Utf8ToWide("caf\xC3\xA9 \xF0\x9F\x98\x80"), u"caf\u00E9 \U0001F600");
}

}  // namespace
}  // namespace dravik
