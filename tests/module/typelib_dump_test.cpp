// The module's type library answers every late-binding query as the
// system's automation library answers for the library the Windows build
// compiles from the same IDL. The expected table is that library's dump;
// this test runs against each platform's loader.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "typelib_dump.h"

extern const char kTypeLibDumpTable[];

namespace dravik::testing {
namespace {

TEST(TypeLibraryDump, EveryAnswerIsTheSystemLoadersAnswer) {
  // The path is ASCII, so each byte is one code unit of the wide form.
  const std::string path = DRAVIK_TYPELIB_PATH;
  const std::basic_string<OLECHAR> wide(path.begin(), path.end());
  ITypeLib* lib = nullptr;
  ASSERT_EQ(LoadTypeLib(wide.c_str(), &lib), S_OK) << path;
  const std::vector<std::string> actual = DumpTypeLib(lib);
  lib->Release();

  const std::vector<std::string> expected =
      ExpectedLines(kTypeLibDumpTable, static_cast<int>(sizeof(void*) * 8));
  ASSERT_FALSE(expected.empty());
  int shown = 0;
  for (std::size_t i = 0; i < std::max(actual.size(), expected.size()) && shown < 20; ++i) {
    const std::string want = i < expected.size() ? expected[i] : "(nothing)";
    const std::string got = i < actual.size() ? actual[i] : "(nothing)";
    if (want == got) continue;
    ADD_FAILURE() << "line " << i + 1 << "\n  expected: " << want << "\n  actual:   " << got;
    ++shown;
  }
  EXPECT_EQ(actual.size(), expected.size());
}

}  // namespace
}  // namespace dravik::testing
