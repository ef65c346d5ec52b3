// The platform runtime's basic services.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "dravik/framework/effect.h"
#include "dravik/framework/module_state.h"
#include "dravik/platform/com_ptr.h"
#include "dravik/platform/runtime.h"
#include "dravik/platform/typelib.h"

namespace dravik {
namespace {

// Scopes nest like a stack: each one, on leaving, puts back the selection it found. Leaving the
// inner scope must therefore bring back the module, and leaving the outer one the null chosen
// below.
TEST(Platform, ResourceScopeRestoresThePreviousSelection) {
  HMODULE self = ModuleInstance();
  ASSERT_NE(self, nullptr);
  // A known start, so that the last check does not depend on what another test left selected.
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

// A null selection means no bitmaps at all: the lookup must not fall back to the test's own
// module.
TEST(Platform, BitmapsComeFromTheSelectedModuleOnly) {
  platform::ResourceScope none(nullptr);
  IPicture* picture = nullptr;
  EXPECT_EQ(MakeIconPicture(202, &picture), E_ICON_CANTLOAD);
  // Opened while the null scope is still alive. The two end in reverse order, so the selection
  // from before the test comes back last.
  platform::ResourceScope self(ModuleInstance());
  EXPECT_EQ(MakeIconPicture(208, &picture), E_ICON_CANTLOAD);  // the module holds no 208
  ASSERT_EQ(MakeIconPicture(215, &picture), S_OK);
  // The picture arrives in a raw pointer with a reference that the caller must give back.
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
  // Equal sizes come first, since the pixel check below cuts both at byte 54, which is the 14-byte
  // file header plus the 40-byte info header of a BMP.
  ASSERT_EQ(bytes.size(), resource.size());
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  // Same pixels as the resource the picture was made from.
  EXPECT_EQ(bytes.substr(54), std::string(resource.begin() + 54, resource.end()));
  std::remove(path.c_str());
}

TEST(Platform, PictureCreationChecksItsArguments) {
  // Starts as a non-null value, so that the null check below shows the failing call cleared it.
  void* out = reinterpret_cast<void*>(1);
  PICTDESC desc{};
  desc.cbSizeofstruct = sizeof desc;
  desc.picType = PICTYPE_BITMAP;
  // A made-up handle that no bitmap here was created under. The call has to refuse it with a
  // status, not read through it.
  desc.bmp.hbitmap = reinterpret_cast<HBITMAP>(static_cast<std::uintptr_t>(0xDEAD0));
  EXPECT_EQ(OleCreatePictureIndirect(&desc, IID_IPicture, TRUE, &out), E_INVALIDARG);
  EXPECT_EQ(out, nullptr);
  // With both the description and the out pointer null, the answer is about the out pointer:
  // E_POINTER, not E_INVALIDARG.
  EXPECT_EQ(OleCreatePictureIndirect(nullptr, IID_IPicture, TRUE, nullptr), E_POINTER);
}

// Every platform object answers exactly its interfaces, one identity for
// all of them, and counts its references on the object that owns its life.
TEST(Platform, ObjectsAnswerTheirInterfacesAndCountOnTheirOwner) {
  // The picture case below loads bitmap 207 from the selected module, so the scope must last
  // through the loop.
  platform::ResourceScope self(ModuleInstance());
  ComPtr<ITypeLib> lib;
  // A library with a single interface is enough: it gives GetTypeInfo an entry at index 0.
  ASSERT_EQ(platform::LoadTypeLibFromText(
                "[uuid(11111111-2222-3333-4444-555555555556), version(1.0)] library L { "
                "importlib(\"stdole2.tlb\"); "
                "[object, uuid(11111111-2222-3333-4444-555555555555), dual] interface IX : IDispatch "
                "{ [id(1)] HRESULT M([in] long a); }; };",
                lib.Put()),
            S_OK);
  struct Case {
    const char* what;
    // A new reference to the object, and the object whose count it uses.
    std::function<IUnknown*(IUnknown** owner)> make;
    // Interfaces that must be answered with the very pointer `make` returned.
    std::vector<const IID*> answers;
    // An interface that another row's object does implement, so it is a real one that this object
    // must turn down.
    const IID* refused;
  };
  const Case cases[] = {
      {"memory stream",
       [](IUnknown**) {
         IStream* s = nullptr;
         EXPECT_EQ(platform::CreateMemoryStream(&s), S_OK);
         return static_cast<IUnknown*>(s);
       },
       {&IID_IStream, &IID_ISequentialStream},
       &IID_IPicture},
      {"picture",
       [](IUnknown**) {
         IPicture* p = nullptr;
         EXPECT_EQ(MakeIconPicture(207, &p), S_OK);
         return static_cast<IUnknown*>(p);
       },
       {&IID_IPicture},
       &IID_IStream},
      {"type library",
       [&](IUnknown**) {
         // The loop releases one reference per object; this one pays for it, so that `lib` keeps
         // its own.
         lib->AddRef();
         return static_cast<IUnknown*>(lib.Get());
       },
       {&IID_ITypeLib},
       &IID_ITypeInfo},
      {"type information",
       [&](IUnknown** owner) {
         *owner = lib.Get();
         // This is the one row that names an owner: references to the type information are counted
         // on the library it came from.
         ITypeInfo* info = nullptr;
         EXPECT_EQ(lib->GetTypeInfo(0, &info), S_OK);
         return static_cast<IUnknown*>(info);
       },
       {&IID_ITypeInfo},
       &IID_ITypeLib},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IUnknown* owner = nullptr;
    IUnknown* object = c.make(&owner);
    ASSERT_NE(object, nullptr);
    // Rows that left the owner null count on themselves.
    if (!owner) owner = object;
    void* identity = nullptr;
    // This reference is held until the end of the round and is what each interface's way back to
    // IUnknown is compared with.
    ASSERT_EQ(object->QueryInterface(IID_IUnknown, &identity), S_OK);
    for (const IID* iid : c.answers) {
      void* p = nullptr;
      ASSERT_EQ(object->QueryInterface(*iid, &p), S_OK);
      // Every interface is the object itself, and leads back to its identity.
      EXPECT_EQ(p, static_cast<void*>(object));
      void* back = nullptr;
      ASSERT_EQ(static_cast<IUnknown*>(p)->QueryInterface(IID_IUnknown, &back), S_OK);
      EXPECT_EQ(back, identity);
      static_cast<IUnknown*>(back)->Release();
      static_cast<IUnknown*>(p)->Release();
    }
    // Non-null beforehand, so that a refusal which forgets to clear the pointer is noticed.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(object->QueryInterface(*c.refused, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(object->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    // The counts returned are the owner's.
    const ULONG before = owner->AddRef();
    EXPECT_EQ(object->AddRef(), before + 1);
    EXPECT_EQ(object->Release(), before);
    EXPECT_EQ(owner->Release(), before - 1);
    static_cast<IUnknown*>(identity)->Release();
    object->Release();
  }
}

TEST(Platform, DebugOutputGoesToTheSink) {
  std::string seen;
  // The sink writes to the local `seen`, so the previous sink must be put back before this
  // function returns.
  auto previous = platform::SetDebugOutputSink([&](std::string_view s) { seen += s; });
  OutputDebugStringA("one\n");
  OutputDebugStringA("two\n");
  platform::SetDebugOutputSink(std::move(previous));
  EXPECT_EQ(seen, "one\ntwo\n");
}

TEST(Platform, SystemStringsAndTextConversion) {
  BSTR s = SysAllocString(u"Dravik");
  // The length is in UTF-16 units and leaves out the terminator.
  EXPECT_EQ(SysStringLen(s), 6u);
  EXPECT_EQ(std::u16string_view(s), u"Dravik");
  SysFreeString(s);
  // Byte 0x80 tells the code pages apart: it is the euro sign in Windows-1252 but a control
  // character in Latin-1.
  EXPECT_EQ(platform::AnsiToWide("caf\xE9 \x80"), u"caf\u00E9 \u20AC");
  // U+1F600 is a surrogate pair in UTF-16 and must become one four-byte form, not two three-byte
  // ones.
  EXPECT_EQ(platform::WideToUtf8(u"caf\u00E9 \U0001F600"), "caf\xC3\xA9 \xF0\x9F\x98\x80");
  EXPECT_EQ(platform::Utf8ToWide("caf\xC3\xA9 \xF0\x9F\x98\x80"), u"caf\u00E9 \U0001F600");
}

}  // namespace
}  // namespace dravik
