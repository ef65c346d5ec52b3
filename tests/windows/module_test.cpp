// dravik.dll on the system's component runtime: its export table, creation
// through the registry, the module's lock count, task memory as the system's
// allocator sees it, and late binding through the system's type library
// giving the bytes of early binding.
#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "dravik/contract/interfaces.h"
#include "dravik/hostmedia/media_object.h"
#include "dravik/platform/com_ptr.h"
#include "support/module_classes.h"

namespace {

using dravik::ComPtr;

// The DLL stands in the build's top folder, one above the test's own.
std::wstring ModulePath() {
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, n);
  path.erase(path.find_last_of(L"\\/"));
  path.erase(path.find_last_of(L"\\/") + 1);
  return path + L"dravik.dll";
}
const std::wstring kModulePath = ModulePath();
const wchar_t* const kModule = kModulePath.c_str();

using ClassRow = dravik::testing::ModuleClass;
const std::span<const ClassRow> kClasses = dravik::testing::ModuleClasses();

// The names in the image's export directory, read from the mapped image.
std::vector<std::string> ExportedNames(HMODULE image, DWORD* functions) {
  const auto* base = reinterpret_cast<const BYTE*>(image);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  std::vector<std::string> names;
  *functions = 0;
  if (dir.VirtualAddress == 0) return names;
  const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
  *functions = exports->NumberOfFunctions;
  const auto* nameRvas = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  for (DWORD i = 0; i < exports->NumberOfNames; ++i)
    names.emplace_back(reinterpret_cast<const char*>(base + nameRvas[i]));
  return names;
}

TEST(WindowsModule, ExportsExactlyTheFourEntryPointsUndecorated) {
  // Mapped without running its initialisation: only the headers are read.
  HMODULE image = LoadLibraryExW(kModule, nullptr, DONT_RESOLVE_DLL_REFERENCES);
  ASSERT_NE(image, nullptr) << GetLastError();
  DWORD functions = 0;
  std::vector<std::string> names = ExportedNames(image, &functions);
  FreeLibrary(image);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"DllCanUnloadNow", "DllGetClassObject",
                                             "DllRegisterServer", "DllUnregisterServer"}));
  EXPECT_EQ(functions, 4u);
}

// Counts the task allocator's blocks that are allocated and not yet freed.
class CountingSpy final : public IMallocSpy {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IMallocSpy) {
      *out = static_cast<IMallocSpy*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T size) override { return size; }
  void* STDMETHODCALLTYPE PostAlloc(void* block) override {
    if (block) Add(block);
    return block;
  }
  void* STDMETHODCALLTYPE PreFree(void* block, BOOL spied) override {
    if (block && spied) Remove(block);
    return block;
  }
  void STDMETHODCALLTYPE PostFree(BOOL) override {}
  SIZE_T STDMETHODCALLTYPE PreRealloc(void* block, SIZE_T size, void** out, BOOL spied) override {
    if (block && spied) Remove(block);
    *out = block;
    return size;
  }
  void* STDMETHODCALLTYPE PostRealloc(void* block, BOOL) override {
    if (block) Add(block);
    return block;
  }
  void* STDMETHODCALLTYPE PreGetSize(void* block, BOOL) override { return block; }
  SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T size, BOOL) override { return size; }
  void* STDMETHODCALLTYPE PreDidAlloc(void* block, BOOL) override { return block; }
  int STDMETHODCALLTYPE PostDidAlloc(void*, BOOL, int actual) override { return actual; }
  void STDMETHODCALLTYPE PreHeapMinimize() override {}
  void STDMETHODCALLTYPE PostHeapMinimize() override {}

  std::size_t Live() {
    EnterCriticalSection(&m_lock);
    const std::size_t n = m_live.size();
    LeaveCriticalSection(&m_lock);
    return n;
  }
  CountingSpy() { InitializeCriticalSection(&m_lock); }
  ~CountingSpy() { DeleteCriticalSection(&m_lock); }

 private:
  void Add(void* p) {
    EnterCriticalSection(&m_lock);
    m_live.insert(p);
    LeaveCriticalSection(&m_lock);
  }
  void Remove(void* p) {
    EnterCriticalSection(&m_lock);
    m_live.erase(p);
    LeaveCriticalSection(&m_lock);
  }
  CRITICAL_SECTION m_lock;
  std::set<void*> m_live;
};

class RegisteredModule : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
  void TearDown() override {
    CoFreeUnusedLibraries();
    CoUninitialize();
  }

  ComPtr<IUnknown> Create(const ClassRow& row) {
    ComPtr<IUnknown> object;
    const HRESULT hr = CoCreateInstance(*row.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                        reinterpret_cast<void**>(object.Put()));
    EXPECT_EQ(hr, S_OK) << row.name;
    return object;
  }
};

// What the module hands out is the system's task memory, and all of it
// comes back: the spy sees every block the module allocates from the
// system's allocator, in the module and in the system's libraries it calls.
TEST_F(RegisteredModule, InformationStringsAreTaskMemoryAndEveryBlockComesBack) {
  // The system may keep a revoked spy until the last block it saw is freed
  // (the module keeps its type library for its life), so it outlives the
  // test.
  static CountingSpy* const kept = new CountingSpy;
  CountingSpy& spy = *kept;
  ASSERT_EQ(CoRegisterMallocSpy(&spy), S_OK);
  ComPtr<IMalloc> malloc;
  ASSERT_EQ(CoGetMalloc(1, malloc.Put()), S_OK);
  for (int round = 0; round < 2; ++round) {
    // The first round loads what the module keeps for its life (its type
    // library); the second must leave nothing behind.
    const std::size_t before = spy.Live();
    for (const ClassRow& row : kClasses) {
      if (!row.effect) continue;
      ComPtr<IUnknown> object = Create(row);
      ASSERT_TRUE(object);
      ComPtr<dravik::IDRPluginInfo> info;
      ASSERT_EQ(object->QueryInterface(dravik::IID_IDRPluginInfo, reinterpret_cast<void**>(info.Put())), S_OK);
      BSTR texts[4] = {};
      GUID company{}, product{};
      ASSERT_EQ(info->GetPluginInfo(&texts[0], &texts[1], &texts[2], &texts[3], &company, &product), S_OK);
      for (BSTR t : texts) {
        ASSERT_NE(t, nullptr) << row.name;
        EXPECT_EQ(malloc->DidAlloc(t), 1) << row.name << ": a string not from the task allocator";
        CoTaskMemFree(t);
      }
      // Late binding: names, type information and a call.
      ComPtr<IDispatch> dispatch;
      ASSERT_EQ(object->QueryInterface(dravik::IID_IDRVideoEffectPlugin, reinterpret_cast<void**>(dispatch.Put())), S_OK);
      ComPtr<ITypeInfo> type;
      EXPECT_EQ(dispatch->GetTypeInfo(0, 0, type.Put()), S_OK);
      OLECHAR name[] = L"GetDuration";
      LPOLESTR names[] = {name};
      DISPID id = 0;
      ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
      VARIANT duration;
      VariantInit(&duration);
      duration.vt = VT_R8;
      VARIANT ref;
      VariantInit(&ref);
      ref.vt = VT_BYREF | VT_VARIANT;
      ref.pvarVal = &duration;
      DISPPARAMS params{&ref, nullptr, 1, 0};
      EXPECT_EQ(dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
      VariantClear(&duration);
    }
    CoFreeUnusedLibraries();
    if (round == 1) {
      EXPECT_EQ(spy.Live(), before) << "task memory blocks left behind";
    }
  }
  const HRESULT revoked = CoRevokeMallocSpy();
  EXPECT_TRUE(revoked == S_OK || revoked == E_ACCESSDENIED) << std::hex << revoked;
}

using EntryFn = HRESULT(STDAPICALLTYPE*)();
using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

// The module may go only when nothing of it is held: objects, class
// objects beyond its own reference, and server locks each keep it.
TEST(WindowsModuleLocks, EveryObjectAndLockKeepsTheModuleAndTheLastReleaseFreesIt) {
  HMODULE module = LoadLibraryW(kModule);
  ASSERT_NE(module, nullptr);
  auto canUnload = reinterpret_cast<EntryFn>(
      reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
  auto getClassObject = reinterpret_cast<GetClassObjectFn>(
      reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
  ASSERT_TRUE(canUnload && getClassObject);
  ASSERT_EQ(canUnload(), S_OK);
  for (const ClassRow& row : kClasses) {
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(getClassObject(*row.clsid, IID_IClassFactory, reinterpret_cast<void**>(factory.Put())), S_OK)
        << row.name;
    EXPECT_EQ(canUnload(), S_FALSE) << row.name << ": a held class object";
    ComPtr<IUnknown> object;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(object.Put())), S_OK);
    factory = nullptr;
    EXPECT_EQ(canUnload(), S_FALSE) << row.name << ": a live object";
    ULONG left = object.Detach()->Release();
    EXPECT_EQ(left, 0u) << row.name;
    EXPECT_EQ(canUnload(), S_OK) << row.name;
  }
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(getClassObject(dravik::CLSID_VideoWipe, IID_IClassFactory, reinterpret_cast<void**>(factory.Put())), S_OK);
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  factory = nullptr;
  EXPECT_EQ(canUnload(), S_FALSE) << "a server lock";
  ASSERT_EQ(getClassObject(dravik::CLSID_VideoWipe, IID_IClassFactory, reinterpret_cast<void**>(factory.Put())), S_OK);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  factory = nullptr;
  EXPECT_EQ(canUnload(), S_OK);
  EXPECT_EQ(getClassObject(GUID_NULL, IID_IClassFactory, reinterpret_cast<void**>(factory.Put())),
            CLASS_E_CLASSNOTAVAILABLE);
  FreeLibrary(module);
}

// The threads of this process now.
int ProcessThreads() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

// A thread that has ended leaves the snapshot a moment later.
int SettledThreads(int expected) {
  int count = ProcessThreads();
  for (int i = 0; i < 200 && count != expected; ++i) {
    Sleep(5);
    count = ProcessThreads();
  }
  return count;
}

// The module's frame bands run on threads it starts with its first large
// frame, never from DllMain. DllCanUnloadNow ends them when it allows the
// unload; a module freed with them alive stays loaded (each holds it), so
// no thread ever runs in an unmapped module, until a host that loads it
// again allows the unload.
TEST(WindowsModuleBands, ThreadsEndWithTheUnloadAndNeverOutliveTheModule) {
  if (ProcessThreads() < 1) GTEST_SKIP() << "no thread snapshot";
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  if (info.dwNumberOfProcessors < 2) GTEST_SKIP() << "one processor: frames take one band";
  const auto frame = [](HMODULE module) {
    auto getClassObject = reinterpret_cast<GetClassObjectFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(getClassObject(dravik::CLSID_VideoCrossFade, IID_IClassFactory,
                             reinterpret_cast<void**>(factory.Put())),
              S_OK);
    ComPtr<dravik::IDRVideoEffectPlugin> effect;
    ASSERT_EQ(factory->CreateInstance(nullptr, dravik::IID_IDRVideoEffectPlugin,
                                      reinterpret_cast<void**>(effect.Put())),
              S_OK);
    dravik::hostmedia::Frame a(2560, 1440, "a"), b(2560, 1440, "b"), out(2560, 1440, "out");
    ASSERT_EQ(effect->Start(1.0f, 30), S_OK);
    ASSERT_EQ(effect->ProcessFrame(a.object.Unknown(), b.object.Unknown(), nullptr, nullptr,
                                   out.object.Unknown(), nullptr, 0.3f, 9),
              S_OK);
  };
  const int before = ProcessThreads();
  HMODULE module = LoadLibraryW(kModule);
  ASSERT_NE(module, nullptr);
  auto canUnload = reinterpret_cast<EntryFn>(
      reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
  EXPECT_EQ(ProcessThreads(), before) << "loading starts no thread";
  frame(module);
  EXPECT_GT(ProcessThreads(), before) << "the frame ran in bands";
  EXPECT_EQ(canUnload(), S_OK);
  EXPECT_EQ(SettledThreads(before), before);

  frame(module);
  EXPECT_GT(ProcessThreads(), before);
  FreeLibrary(module);
  EXPECT_NE(GetModuleHandleW(kModule), nullptr) << "the bands' threads hold the module";
  module = LoadLibraryW(kModule);
  ASSERT_NE(module, nullptr);
  canUnload = reinterpret_cast<EntryFn>(
      reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
  EXPECT_EQ(canUnload(), S_OK);
  EXPECT_EQ(SettledThreads(before), before);
  FreeLibrary(module);
}

// One frame through the vtable and the same frame through IDispatch::Invoke
// (the system's variants, the module's own dispatch over the system's type
// information) give the same bytes and leave no reference to the frames.
TEST_F(RegisteredModule, LateBoundFramesEqualEarlyBoundFrames) {
  using dravik::hostmedia::AudioBlock;
  using dravik::hostmedia::Frame;
  constexpr LONG kWidth = 40, kHeight = 30;
  auto fill = [](Frame& f, int seed) {
    for (std::size_t i = 0; i < f.bytes.size(); ++i) f.bytes[i] = static_cast<BYTE>(i * 7 + seed * 31);
  };
  for (const ClassRow& row : kClasses) {
    if (!row.effect) continue;
    std::vector<BYTE> outputs[2];
    for (int late = 0; late < 2; ++late) {
      ComPtr<IUnknown> object = Create(row);
      ASSERT_TRUE(object);
      ComPtr<dravik::IDRVideoEffectPlugin> effect;
      ASSERT_EQ(object->QueryInterface(dravik::IID_IDRVideoEffectPlugin, reinterpret_cast<void**>(effect.Put())), S_OK);
      Frame a(kWidth, kHeight, "a"), b(kWidth, kHeight, "b"), out(kWidth, kHeight, "out");
      AudioBlock audioA(400, "audio a"), audioB(400, "audio b"), audioOut(400, "audio out");
      fill(a, 1);
      fill(b, 2);
      ASSERT_EQ(effect->Init(), S_OK);
      ASSERT_EQ(effect->Start(2.0f, 60), S_OK);
      if (!late) {
        ASSERT_EQ(effect->ProcessFrame(a.object.Unknown(), b.object.Unknown(), audioA.object.Unknown(),
                                       audioB.object.Unknown(), out.object.Unknown(),
                                       audioOut.object.Unknown(), 1.25f, 37),
                  S_OK);
      } else {
        OLECHAR name[] = L"ProcessFrame";
        LPOLESTR names[] = {name};
        DISPID id = 0;
        ASSERT_EQ(effect->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
        // Arguments go in reverse order.
        VARIANT args[8];
        IUnknown* objects[6] = {a.object.Unknown(),      b.object.Unknown(),   audioA.object.Unknown(),
                                audioB.object.Unknown(), out.object.Unknown(), audioOut.object.Unknown()};
        for (int i = 0; i < 6; ++i) {
          VariantInit(&args[7 - i]);
          args[7 - i].vt = VT_UNKNOWN;
          args[7 - i].punkVal = objects[i];
        }
        VariantInit(&args[1]);
        args[1].vt = VT_R4;
        args[1].fltVal = 1.25f;
        VariantInit(&args[0]);
        args[0].vt = VT_I4;
        args[0].lVal = 37;
        DISPPARAMS params{args, nullptr, 8, 0};
        EXCEPINFO excep{};
        UINT argErr = 0;
        ASSERT_EQ(effect->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, &excep, &argErr), S_OK)
            << row.name << " argument " << argErr;
      }
      LONG track = 0;
      EXPECT_EQ(effect->End(&track), S_OK);
      EXPECT_EQ(effect->Shutdown(), S_OK);
      outputs[late] = out.bytes;
      outputs[late].insert(outputs[late].end(), reinterpret_cast<BYTE*>(audioOut.samples.data()),
                           reinterpret_cast<BYTE*>(audioOut.samples.data() + audioOut.samples.size()));
    }
    EXPECT_EQ(outputs[0], outputs[1]) << row.name;
  }
  EXPECT_EQ(dravik::hostmedia::CurrentMediaBalance().faults, 0u);
  EXPECT_EQ(dravik::hostmedia::CurrentMediaBalance().held, 0u);
}

}  // namespace
