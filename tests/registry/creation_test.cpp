// Run-time loading and component creation through the registry.
#include <gtest/gtest.h>

#include "dravik/platform/com_ptr.h"
#include "dravik/platform/library.h"
#include "dravik/platform/registrar.h"
#include "dravik/platform/registry.h"
#include "registry_fixture.h"
#include "test_server.h"

namespace dravik {
namespace {

// Exercises the module loader directly, then component creation through the registry that the
// fixture provides. RegisterServer writes a server path under the test class's key, and
// CoCreateInstance and CoGetClassObject then have to find, load and reuse that server.
// testing::Mapped tells whether the server is still in the process. Objects and class objects must
// be released before CoFreeUnusedLibraries can unload the server they came from.
constexpr const char* kServerPath = DRAVIK_TEST_SERVER_PATH;
// The same class identifier as in RegisterServer's script; the two must change together.
constexpr const char* kClassKey = "CLSID\\{5E1F0A11-4C2B-4D0E-9A61-2F0B7C138801}";

// Loading a path again returns the same handle and adds one to its count, so two loads take two
// frees: the count goes from 2 to 1 with the server still mapped, then to 0 with it gone.
TEST(Library, LoadedModulesAreTheModulesOfTheirCode) {
  std::string error;
  HMODULE module = platform::LoadModule(kServerPath, &error);
  ASSERT_NE(module, nullptr) << error;
  EXPECT_EQ(platform::ModuleLoadCount(module), 1);
  EXPECT_EQ(platform::LoadModule(kServerPath, nullptr), module) << "one module, two loads";
  EXPECT_EQ(platform::ModuleLoadCount(module), 2);
  void* entry = platform::ModuleSymbol(module, "DllGetClassObject");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(platform::ModuleFromAddress(entry), module);
  EXPECT_EQ(platform::ModuleFileName(module), std::filesystem::canonical(kServerPath).string());
  EXPECT_EQ(platform::ModuleSymbol(module, "NoSuchSymbol"), nullptr);
  auto self = reinterpret_cast<HMODULE (*)()>(platform::ModuleSymbol(module, "TestServerModule"));
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(self(), module);
  EXPECT_EQ(platform::ModuleSymbol(module, "CoTaskMemAlloc"), nullptr)
      << "an export of a library the module uses is not the module's";

  platform::FreeModule(module);
  EXPECT_TRUE(testing::Mapped(kServerPath));
  platform::FreeModule(module);
  // The handle is queried after its last free, so the count must answer 0 for a module that is no
  // longer loaded.
  EXPECT_EQ(platform::ModuleLoadCount(module), 0);
  EXPECT_FALSE(testing::Mapped(kServerPath)) << "the last free unloads";
  platform::FreeModule(module);  // one too many is ignored

  // Loaded again, it is found by its new code and answers for its symbols.
  HMODULE again = platform::LoadModule(kServerPath, nullptr);
  ASSERT_NE(again, nullptr);
  void* reloaded = platform::ModuleSymbol(again, "DllCanUnloadNow");
  ASSERT_NE(reloaded, nullptr);
  EXPECT_EQ(platform::ModuleFromAddress(reloaded), again);
  EXPECT_EQ(platform::ModuleFileName(again), std::filesystem::canonical(kServerPath).string());
  platform::FreeModule(again);

  EXPECT_EQ(platform::LoadModule("/nonexistent/module.so", &error), nullptr);
  EXPECT_FALSE(error.empty());
}

class ComponentCreation : public testing::TempRegistry {
 protected:
  // Doubles each apostrophe, because the path replaces %MODULE% inside a quoted script string:
  // o'server.so goes in as o''server.so. ForceRemove replaces the class key on a repeated call, so
  // the last path given is the one in effect.
  void RegisterServer(const std::string& path) {
    std::string quoted;
    for (char c : path) {
      quoted += c;
      if (c == '\'') quoted += '\'';
    }
    const char* script =
        "HKCR { NoRemove CLSID { ForceRemove {5E1F0A11-4C2B-4D0E-9A61-2F0B7C138801} = s 'Test' {"
        " InprocServer32 = s '%MODULE%' { val ThreadingModel = s 'Apartment' } } } }";
    ASSERT_EQ(platform::RunRegistrarScript(script, true, {{"MODULE", quoted}}), S_OK);
  }
  // Unloads what the test left behind before the base class cleans up. The test's own pointers are
  // locals and have been released by now.
  void TearDown() override {
    CoFreeUnusedLibraries();
    TempRegistry::TearDown();
  }
};

TEST_F(ComponentCreation, CreatesThroughTheRegisteredServerAndUnloadsItWhenUnused) {
  RegisterServer(kServerPath);
  ComPtr<ITestObject> first;
  ASSERT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, IID_ITestObject,
                             first.PutVoid()),
            S_OK);
  EXPECT_EQ(first->Answer(), kTestAnswer);
  // This load only serves to get the handle: the count of 2 is the load that creation holds plus
  // this one. After the free below, the handle stays valid through creation's load.
  HMODULE module = platform::LoadModule(kServerPath, nullptr);
  EXPECT_EQ(platform::ModuleLoadCount(module), 2) << "creation keeps its server loaded";
  platform::FreeModule(module);

  ComPtr<IClassFactory> factory;
  ASSERT_EQ(CoGetClassObject(CLSID_TestObject, CLSCTX_ALL, nullptr, IID_IClassFactory,
                             factory.PutVoid()),
            S_OK);
  EXPECT_EQ(platform::ModuleLoadCount(module), 1) << "a loaded server is reused";

  // The server has two users, first and factory. They are dropped one at a time with an unload
  // attempt after each, which shows that the class object alone keeps the server loaded.
  CoFreeUnusedLibraries();
  EXPECT_TRUE(testing::Mapped(kServerPath)) << "an object and a class object are alive";
  first.Reset();
  CoFreeUnusedLibraries();
  EXPECT_TRUE(testing::Mapped(kServerPath)) << "the class object is still held";
  factory.Reset();
  CoFreeUnusedLibraries();
  EXPECT_FALSE(testing::Mapped(kServerPath));

  // Asked again, it is loaded again.
  ComPtr<IUnknown> second;
  EXPECT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             second.PutVoid()),
            S_OK);
  EXPECT_TRUE(testing::Mapped(kServerPath));
}

TEST_F(ComponentCreation, ReportsWhatKeepsAClassFromBeingCreated) {
  // Starts non-null, so the null check below proves that the failed call cleared it.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &out),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr),
            E_POINTER);

  // A class key without a server, a server that is missing, a library that
  // is no server, a server that does not have the class.
  ASSERT_EQ(platform::EditRegistry([](platform::RegistryTree& t) { return t.Create(kClassKey) ? S_OK : E_FAIL; }),
            S_OK);
  // The key exists but names no server, which counts as an unregistered class and not as a missing
  // file.
  EXPECT_EQ(CoGetClassObject(CLSID_TestObject, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &out),
            REGDB_E_CLASSNOTREG);
  RegisterServer("/nonexistent/o'server.so");
  EXPECT_EQ(CoGetClassObject(CLSID_TestObject, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &out),
            CO_E_DLLNOTFOUND);
  // Registers whichever module holds RegistryPath in this process. It can be loaded but is no
  // server, so the status differs from the one for a missing file.
  RegisterServer(platform::ModuleFileName(platform::ModuleFromAddress(
      reinterpret_cast<const void*>(&platform::RegistryPath))));
  EXPECT_EQ(CoGetClassObject(CLSID_TestObject, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &out),
            CO_E_ERRORINDLL);
  RegisterServer(kServerPath);
  EXPECT_EQ(CoGetClassObject(CLSID_TestObject, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory, &out),
            REGDB_E_CLASSNOTREG)
      << "only in-process servers exist";
  EXPECT_EQ(CoGetClassObject(CLSID_TestObject, CLSCTX_INPROC_SERVER, nullptr, IID_IDispatch, &out),
            E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);

  // An unreadable registry has a status of its own and is not reported as an unregistered class.
  WriteFile("garbage\r\n");
  EXPECT_EQ(CoGetClassObject(CLSID_TestObject, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &out),
            REGDB_E_READREGDB);
}

}  // namespace
}  // namespace dravik
