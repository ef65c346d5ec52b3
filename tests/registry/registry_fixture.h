// Every registry test runs against a registry file of its own in a fresh
// temporary directory, never the user's.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "dravik/platform/registry.h"

namespace dravik::testing {

// True while the process has the shared object at `path` mapped.
inline bool Mapped(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

class TempRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "dravik-registry-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
    m_path = (m_dir / "registry.reg").string();
    setenv("DRAVIK_REGISTRY", m_path.c_str(), 1);
  }
  void TearDown() override {
    platform::SetRegistryKeyCreationFailure(0);
    unsetenv("DRAVIK_REGISTRY");
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
  }

  std::string FileText() const {
    std::ifstream in(m_path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void WriteFile(const std::string& text) const {
    std::ofstream(m_path, std::ios::binary) << text;
  }
  bool FileExists() const { return std::filesystem::exists(m_path); }

  platform::RegistryTree Saved() const {
    platform::RegistryTree copy;
    EXPECT_EQ(platform::ReadRegistry([&](const platform::RegistryTree& t) { copy = t; }), S_OK);
    return copy;
  }

  std::filesystem::path m_dir;
  std::string m_path;
};

}  // namespace dravik::testing
