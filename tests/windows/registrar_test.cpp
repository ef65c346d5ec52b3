// The registrar on the system registry: a script writes its keys into the
// classes root of the process's own view, removal takes them back by the
// same rules as on Linux, and a key that cannot be created takes back what
// the run wrote, leaving the keys that were there before.
#include <gtest/gtest.h>

#include <string>

#include "dravik/platform/registrar.h"
#include "dravik/platform/registry.h"

namespace {

using dravik::platform::RunRegistrarScript;
using dravik::platform::SetRegistryKeyCreationFailure;

constexpr REGSAM kView = sizeof(void*) == 4 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
const wchar_t* const kRoot = L"DravikRegistrarTest";

bool Exists(const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ | kView, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

std::wstring Value(const std::wstring& path, const wchar_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ | kView, &key) != ERROR_SUCCESS)
    return L"(no key)";
  wchar_t data[256] = {};
  DWORD size = sizeof data - sizeof(wchar_t);
  DWORD type = 0;
  const LSTATUS status =
      RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return L"(no value)";
  return data;
}

class RegistrarOnTheSystemRegistry : public ::testing::Test {
 protected:
  void SetUp() override { RegDeleteTreeW(HKEY_CLASSES_ROOT, kRoot); }
  void TearDown() override {
    SetRegistryKeyCreationFailure(0);
    RegDeleteTreeW(HKEY_CLASSES_ROOT, kRoot);
  }
};

constexpr const char* kScript = R"(HKCR
{
  NoRemove DravikRegistrarTest
  {
    ForceRemove Server = s 'It''s %NAME%'
    {
      InprocServer32 = s '%MODULE%'
      {
        val ThreadingModel = s 'Apartment'
      }
      Extra
    }
    NoRemove Shared
    {
      Mine = s 'one'
    }
  }
})";

const std::vector<std::pair<std::string, std::string>> kValues = {
    {"NAME", "Dravik"}, {"MODULE", "C:\\Program Files\\It''s\\dravik.dll"}};

TEST_F(RegistrarOnTheSystemRegistry, WritesTheScriptAndRemovesWhatItOwns) {
  ASSERT_EQ(RunRegistrarScript(kScript, true, kValues), S_OK);
  EXPECT_EQ(Value(L"DravikRegistrarTest\\Server", nullptr), L"It's Dravik");
  EXPECT_EQ(Value(L"DravikRegistrarTest\\Server\\InprocServer32", nullptr),
            L"C:\\Program Files\\It's\\dravik.dll");
  EXPECT_EQ(Value(L"DravikRegistrarTest\\Server\\InprocServer32", L"ThreadingModel"), L"Apartment");
  EXPECT_TRUE(Exists(L"DravikRegistrarTest\\Server\\Extra"));
  EXPECT_EQ(Value(L"DravikRegistrarTest\\Shared\\Mine", nullptr), L"one");

  ASSERT_EQ(RunRegistrarScript(kScript, false, kValues), S_OK);
  EXPECT_FALSE(Exists(L"DravikRegistrarTest\\Server"));
  EXPECT_FALSE(Exists(L"DravikRegistrarTest\\Shared\\Mine"));
  // NoRemove keys stay.
  EXPECT_TRUE(Exists(L"DravikRegistrarTest\\Shared"));
}

TEST_F(RegistrarOnTheSystemRegistry, AKeyThatCannotBeCreatedTakesBackTheRun) {
  // A key that was there before the run, under a key the script creates.
  HKEY before = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"DravikRegistrarTest\\Shared\\Theirs", 0, nullptr, 0,
                            KEY_WRITE | kView, nullptr, &before, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(before);
  // Each count fails one key creation further into the script, which
  // creates six keys: the seventh run goes through.
  int failedRuns = 0;
  for (int n = 1; n <= 7; ++n) {
    SetRegistryKeyCreationFailure(n);
    const HRESULT hr = RunRegistrarScript(kScript, true, kValues);
    SetRegistryKeyCreationFailure(0);
    if (hr == S_OK) {
      // The script has fewer keys than n: it ran whole.
      EXPECT_TRUE(Exists(L"DravikRegistrarTest\\Server\\Extra")) << n;
      ASSERT_EQ(RunRegistrarScript(kScript, false, kValues), S_OK);
      continue;
    }
    ++failedRuns;
    EXPECT_EQ(hr, DISP_E_EXCEPTION) << n;
    EXPECT_FALSE(Exists(L"DravikRegistrarTest\\Server")) << "failing at key " << n;
    EXPECT_FALSE(Exists(L"DravikRegistrarTest\\Shared\\Mine")) << "failing at key " << n;
    EXPECT_TRUE(Exists(L"DravikRegistrarTest\\Shared\\Theirs")) << "failing at key " << n;
  }
  EXPECT_EQ(failedRuns, 6);
}

}  // namespace
