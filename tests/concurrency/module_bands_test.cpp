// The module's frame bands run on threads of its own, which end when the
// module allows its unload and when it is unloaded with them alive. Names
// start with "Concurrent" so that the thread-checking pass runs them.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bands/bands.h"
#include "module_fixture.h"
#include "support/effect_harness.h"

namespace dravik::testing {
namespace {

// The bands' threads of this process, by the name they carry.
int ProcessThreads() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(entry.path() / "comm");
    std::string name;
    std::getline(comm, name);
    count += name == bands::kThreadName;
  }
  return count;
}

// A thread takes its name as it starts, and leaves the process's list a
// moment after its join.
int SettledThreads(int expected) {
  int count = ProcessThreads();
  for (int i = 0; i < 200 && count != expected; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    count = ProcessThreads();
  }
  return count;
}

// One cross fade frame of 2560 x 1440 (four bands and more) through a fresh
// copy of the module.
void RunFrame(LoadedModule& module) {
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(module.getClassObject(CLSID_VideoCrossFade, IID_IClassFactory, factory.PutVoid()), S_OK);
  ComPtr<IDRVideoEffectPlugin> effect;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDRVideoEffectPlugin, effect.PutVoid()), S_OK);
  hostmedia::Frame a(2560, 1440, "a"), b(2560, 1440, "b"), out(2560, 1440, "out");
  FillPattern(a, 1);
  FillPattern(b, 2);
  ASSERT_EQ(effect->Start(1.0f, 30), S_OK);
  ASSERT_EQ(effect->ProcessFrame(U(&a), U(&b), nullptr, nullptr, U(&out), nullptr, 0.3f, 9), S_OK);
}

class ModuleBands : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    ::setenv("DRAVIK_THREADS", "4", 1);
  }
  void TearDown() override {
    ::unsetenv("DRAVIK_THREADS");
    ModuleTest::TearDown();
  }
};

TEST_F(ModuleBands, ConcurrentThreadsEndWhenTheUnloadIsAllowed) {
  LoadedModule copy;
  LoadCopy("allowed", &copy);
  const int before = ProcessThreads();
  RunFrame(copy);
  EXPECT_EQ(SettledThreads(before + 3), before + 3) << "DRAVIK_THREADS=4: the caller and three of the module's";
  EXPECT_EQ(copy.canUnloadNow(), S_OK);
  EXPECT_EQ(SettledThreads(before), before);
  // A host may go on after all: the next frame starts them again.
  RunFrame(copy);
  EXPECT_EQ(SettledThreads(before + 3), before + 3);
  copy.Free();
  EXPECT_EQ(SettledThreads(before), before);
}

TEST_F(ModuleBands, ConcurrentThreadsEndWhenTheModuleIsUnloadedWithThemAlive) {
  LoadedModule copy;
  LoadCopy("unloaded", &copy);
  const int before = ProcessThreads();
  RunFrame(copy);
  EXPECT_EQ(SettledThreads(before + 3), before + 3);
  // No DllCanUnloadNow first: the unload itself ends them.
  platform::FreeModule(copy.module);
  copy.module = nullptr;
  EXPECT_EQ(SettledThreads(before), before);
}

}  // namespace
}  // namespace dravik::testing
