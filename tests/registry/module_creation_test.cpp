// The built module as the registry serves it: registered by its own entry
// point, created by class identifier, unloaded once nothing uses it.
#include <gtest/gtest.h>

#include "dravik/contract/interfaces.h"
#include "dravik/platform/com_ptr.h"
#include "dravik/platform/library.h"
#include "registry_fixture.h"
#include "support/module_classes.h"

namespace dravik {
namespace {

constexpr const char* kModulePath = DRAVIK_MODULE_PATH;

class RegisteredModule : public testing::TempRegistry {
 protected:
  void SetUp() override {
    TempRegistry::SetUp();
    HMODULE module = platform::LoadModule(kModulePath, nullptr);
    ASSERT_NE(module, nullptr);
    auto registerServer = reinterpret_cast<HRESULT (*)()>(platform::ModuleSymbol(module, "DllRegisterServer"));
    ASSERT_NE(registerServer, nullptr);
    ASSERT_EQ(registerServer(), S_OK);
    platform::FreeModule(module);
    ASSERT_FALSE(testing::Mapped(kModulePath));
  }
  void TearDown() override {
    CoFreeUnusedLibraries();
    TempRegistry::TearDown();
  }
};

TEST_F(RegisteredModule, EveryClassIsCreatedThroughTheRegistryAndTheModuleUnloadsAfter) {
  // The watermark's key is spelled with a lower-case "d"; look-up ignores case.
  std::vector<ComPtr<IUnknown>> objects;
  for (const testing::ModuleClass& row : testing::ModuleClasses()) {
    const CLSID* clsid = row.clsid;
    ComPtr<IUnknown> object;
    ASSERT_EQ(CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.PutVoid()), S_OK)
        << std::hex << clsid->Data1;
    objects.push_back(object);
  }
  CoFreeUnusedLibraries();
  EXPECT_TRUE(testing::Mapped(kModulePath)) << "live objects keep the module";

  // A duplicate made through the registry is a fresh object of the class.
  ComPtr<IDRPluginInfo> info;
  ASSERT_EQ(objects[1].As(IID_IDRPluginInfo, &info), S_OK);
  ComPtr<IUnknown> duplicate;
  ASSERT_EQ(info->MakeDuplicateInstance(duplicate.Put()), S_OK);
  ComPtr<IDRVideoEffectPlugin> effect;
  EXPECT_EQ(duplicate.As(IID_IDRVideoEffectPlugin, &effect), S_OK);

  effect.Reset();
  duplicate.Reset();
  info.Reset();
  objects.clear();
  CoFreeUnusedLibraries();
  EXPECT_FALSE(testing::Mapped(kModulePath)) << "nothing uses the module any more";
}

}  // namespace
}  // namespace dravik
