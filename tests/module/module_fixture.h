// Loads the built dravik.so as a host does, with the registry in a fresh
// temporary directory so that no test touches the user's registry.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "dravik/contract/interfaces.h"
#include "dravik/platform/com_ptr.h"
#include "dravik/platform/library.h"
#include "dravik/platform/registry.h"
#include "dravik/platform/runtime.h"

namespace dravik::testing {

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using ServerFn = HRESULT(STDAPICALLTYPE*)();

inline std::filesystem::path MakeTempDir(const char* tag) {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto dir = std::filesystem::temp_directory_path() /
               (std::string("dravik-") + tag + "-" + std::to_string(rd()));
    if (std::filesystem::create_directory(dir)) return dir;
  }
  throw std::runtime_error("no temporary directory");
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The entry points of one loaded copy of the module.
struct LoadedModule {
  HMODULE module = nullptr;
  GetClassObjectFn getClassObject = nullptr;
  ServerFn canUnloadNow = nullptr;
  ServerFn registerServer = nullptr;
  ServerFn unregisterServer = nullptr;

  bool Load(const std::string& path, std::string* error) {
    module = platform::LoadModule(path, error);
    if (!module) return false;
    getClassObject = reinterpret_cast<GetClassObjectFn>(platform::ModuleSymbol(module, "DllGetClassObject"));
    canUnloadNow = reinterpret_cast<ServerFn>(platform::ModuleSymbol(module, "DllCanUnloadNow"));
    registerServer = reinterpret_cast<ServerFn>(platform::ModuleSymbol(module, "DllRegisterServer"));
    unregisterServer = reinterpret_cast<ServerFn>(platform::ModuleSymbol(module, "DllUnregisterServer"));
    return getClassObject && canUnloadNow && registerServer && unregisterServer;
  }
  // A host frees the module only once DllCanUnloadNow agrees: an object or
  // lock still alive here is one the module or the test leaked.
  void Free() {
    if (module) {
      if (canUnloadNow) {
        EXPECT_EQ(canUnloadNow(), S_OK) << "the module is freed with objects or locks still alive";
      }
      platform::FreeModule(module);
    }
    module = nullptr;
  }
};

class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = MakeTempDir("module");
    m_registry = m_dir / "registry.reg";
    ::setenv("DRAVIK_REGISTRY", m_registry.c_str(), 1);
    std::string error;
    ASSERT_TRUE(m_module.Load(DRAVIK_MODULE_PATH, &error)) << error;
  }
  void TearDown() override {
    m_module.Free();
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }

  ComPtr<IClassFactory> Factory(REFCLSID clsid) {
    ComPtr<IClassFactory> f;
    EXPECT_EQ(m_module.getClassObject(clsid, IID_IClassFactory, f.PutVoid()), S_OK);
    return f;
  }
  template <class I>
  ComPtr<I> Create(REFCLSID clsid, REFIID iid) {
    ComPtr<I> out;
    auto f = Factory(clsid);
    if (f) {
      EXPECT_EQ(f->CreateInstance(nullptr, iid, out.PutVoid()), S_OK);
    }
    return out;
  }
  std::string RegistryText() const { return ReadFile(m_registry); }
  // Loads a copy of the module from a new subdirectory of the test's own;
  // returns the copy's path.
  std::filesystem::path LoadCopy(const std::string& subdir, LoadedModule* copy) {
    const auto dir = m_dir / subdir;
    std::filesystem::create_directory(dir);
    const auto path = dir / "dravik.so";
    std::filesystem::copy_file(DRAVIK_MODULE_PATH, path);
    std::string error;
    EXPECT_TRUE(copy->Load(path.string(), &error)) << error;
    return path;
  }

  std::filesystem::path m_dir;
  std::filesystem::path m_registry;
  LoadedModule m_module;
};

// "{...}" of a GUID in upper case, as registry keys spell it.
inline std::string GuidKey(const GUID& g) {
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

// A copy of the registry as saved.
inline platform::RegistryTree SavedRegistry() {
  platform::RegistryTree copy;
  EXPECT_EQ(platform::ReadRegistry([&](const platform::RegistryTree& t) { copy = t; }), S_OK);
  return copy;
}

}  // namespace dravik::testing
