// Process-wide services of the platform runtime used from many threads at
// once: the registry file, the task allocator and system strings, and the
// debugger output sink. Test names start with "Concurrent" (see
// module_threads_test.cpp).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dravik/platform/registry.h"
#include "dravik/platform/runtime.h"
#include "run_together.h"

namespace dravik {
namespace {

TEST(PlatformThreads, ConcurrentRegistryEditsOfOneProcessLoseNoKey) {
  std::string pattern = (std::filesystem::temp_directory_path() / "dravik-threads-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path dir = pattern;
  ::setenv("DRAVIK_REGISTRY", (dir / "registry.reg").c_str(), 1);
  constexpr int kEdits = 15;
  // Each edit reads the whole file and saves it again, so an edit that did
  // not wait for another thread's would drop that thread's key.
  RunTogether(kThreads, [&](int t) {
    for (int i = 0; i < kEdits; ++i) {
      const std::string key = "Thread" + std::to_string(t) + "\\Key" + std::to_string(i);
      EXPECT_EQ(platform::EditRegistry([&](platform::RegistryTree& tree) {
                  platform::RegistryKey* k = tree.Create(key);
                  return k && k->SetValue("", std::to_string(t * 100 + i)) ? S_OK : E_FAIL;
                }),
                S_OK)
          << platform::LastRegistryError();
      bool seen = false;
      EXPECT_EQ(platform::ReadRegistry([&](const platform::RegistryTree& tree) { seen = tree.Find(key); }),
                S_OK)
          << platform::LastRegistryError();
      EXPECT_TRUE(seen) << key << " is not in the saved file";
    }
  });
  int found = 0;
  EXPECT_EQ(platform::ReadRegistry([&](const platform::RegistryTree& tree) {
              for (int t = 0; t < kThreads; ++t) {
                for (int i = 0; i < kEdits; ++i) {
                  const auto* k = tree.Find("Thread" + std::to_string(t) + "\\Key" + std::to_string(i));
                  const std::string* v = k ? k->GetValue("") : nullptr;
                  if (v && *v == std::to_string(t * 100 + i)) ++found;
                }
              }
            }),
            S_OK);
  EXPECT_EQ(found, kThreads * kEdits);
  // No temporary file of a save is left beside the registry.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "registry.reg" || name == "registry.reg.lock") << name;
  }
  ::unsetenv("DRAVIK_REGISTRY");
  std::filesystem::remove_all(dir);
}

TEST(PlatformThreads, ConcurrentTaskBlocksAndSystemStringsBalance) {
  const std::size_t before = platform::TaskMemLiveBlocks();
  RunTogether(kThreads, [&](int t) {
    for (int i = 0; i < 2000; ++i) {
      const std::u16string text = u"thread " + platform::Utf8ToWide(std::to_string(t * 10000 + i));
      BSTR s = SysAllocString(text.c_str());
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(SysStringLen(s), text.size());
      void* block = CoTaskMemAlloc(16);
      ASSERT_NE(block, nullptr);
      block = CoTaskMemRealloc(block, 64);
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(std::u16string_view(s), text);
      CoTaskMemFree(block);
      SysFreeString(s);
    }
  });
  EXPECT_EQ(platform::TaskMemLiveBlocks(), before);
}

TEST(PlatformThreads, ConcurrentDebugOutputReachesOneSinkWhole) {
  constexpr int kLines = 500;
  std::atomic<int> received{0};
  std::atomic<int> damaged{0};
  auto sink = [&](std::string_view line) {
    // Every line is "<thread>:<n>\n"; a torn or mixed line fails the shape.
    if (line.size() < 4 || line.back() != '\n' || line.find(':') == std::string_view::npos) ++damaged;
    ++received;
  };
  platform::DebugOutputSink previous = platform::SetDebugOutputSink(sink);
  std::atomic<int> writersLeft{kThreads};
  // One thread keeps replacing the sink (with an equal one) while the others write.
  RunTogether(kThreads + 1, [&](int t) {
    if (t == kThreads) {
      while (writersLeft.load() > 0) platform::SetDebugOutputSink(sink);
      return;
    }
    for (int i = 0; i < kLines; ++i) {
      const std::string line = std::to_string(t) + ":" + std::to_string(i) + "\n";
      OutputDebugStringA(line.c_str());
    }
    writersLeft.fetch_sub(1);
  });
  platform::SetDebugOutputSink(std::move(previous));
  EXPECT_EQ(received.load(), kThreads * kLines);
  EXPECT_EQ(damaged.load(), 0);
}

}  // namespace
}  // namespace dravik
