// dravik.so as a host sees it: its exports, class objects, lock count and an
// effect driven end to end through the entry points.
#include <elf.h>

#include <barrier>
#include <functional>
#include <set>
#include <thread>

#include "crossfade/kernels.h"
#include "dravik/hostmedia/media_object.h"
#include "module_fixture.h"
#include "support/effect_harness.h"
#include "support/module_classes.h"

namespace dravik::testing {
namespace {

// The names of the defined global symbols in an ELF file's dynamic table.
std::set<std::string> DynamicExports(const std::string& path) {
  // Works on the file's bytes, not on a loaded copy. A file too short for the header, or not
  // 64-bit ELF, gives an empty set, which the comparison with the expected names then fails.
  const std::string image = ReadFile(path);
  std::set<std::string> names;
  if (image.size() < sizeof(Elf64_Ehdr)) return names;
  Elf64_Ehdr eh;
  // Headers and symbols are copied out rather than cast in place, as nothing aligns the string's
  // bytes for these structures.
  std::memcpy(&eh, image.data(), sizeof eh);
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64) return names;
  auto section = [&](std::size_t i) {
    Elf64_Shdr sh;
    // The stride between section headers is the one the file states, not the size of the local
    // structure.
    std::memcpy(&sh, image.data() + eh.e_shoff + i * eh.e_shentsize, sizeof sh);
    return sh;
  };
  for (std::size_t i = 0; i < eh.e_shnum; ++i) {
    const Elf64_Shdr sh = section(i);
    if (sh.sh_type != SHT_DYNSYM) continue;
    // A symbol table's sh_link is the index of its string table; each st_name is an offset into
    // that table, where a NUL ends the name.
    const Elf64_Shdr strings = section(sh.sh_link);
    for (std::size_t off = sh.sh_offset; off + sizeof(Elf64_Sym) <= sh.sh_offset + sh.sh_size;
         off += sizeof(Elf64_Sym)) {
      Elf64_Sym sym;
      std::memcpy(&sym, image.data() + off, sizeof sym);
      const int bind = ELF64_ST_BIND(sym.st_info);
      // Undefined entries are the module's imports. Weak and unique symbols count as exports too,
      // since other modules can bind to them: an inline function left visible would show up here
      // as an extra name.
      if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK && bind != STB_GNU_UNIQUE)) continue;
      names.insert(image.data() + strings.sh_offset + sym.st_name);
    }
  }
  return names;
}

TEST(ModuleExports, ExactlyTheFourEntryPoints) {
  // Set equality fails both ways, on a missing entry point and on any additional symbol.
  EXPECT_EQ(DynamicExports(DRAVIK_MODULE_PATH),
            (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                   "DllUnregisterServer"}));
}

TEST_F(ModuleTest, DrivesACrossFadeThroughTheClassObject) {
  {
    // The inner block ends the effect's life before the last unload check; the check inside it
    // still expects S_FALSE.
    auto effect = Create<IDRVideoEffectPlugin>(CLSID_VideoCrossFade, IID_IDRVideoEffectPlugin);
    ASSERT_TRUE(effect);
    hostmedia::Frame a(5, 3), b(5, 3), out(5, 3);
    FillPattern(a, 1);
    FillPattern(b, 2);
    hostmedia::AudioBlock sa(64), sb(64), so(64);
    FillPattern(sa, 3);
    FillPattern(sb, 4);
    ASSERT_EQ(effect->Start(2.0f, 60), S_OK);
    // Time and frame agree on the progress: 0.5 s of 2 s and frame 15 of 60 are both 0.25, the
    // weight given to the reference blends below.
    ASSERT_EQ(effect->ProcessFrame(U(&a), U(&b), U(&sa), U(&sb), U(&out), U(&so), 0.5f, 15), S_OK);

    std::vector<std::uint8_t> expected(out.bytes.size());
    crossfade::reference::BlendBytes(a.bytes.data(), b.bytes.data(), expected.data(),
                                     expected.size(), 0.25f);
    EXPECT_EQ(out.bytes, expected);
    std::vector<std::int16_t> samples(so.samples.size());
    crossfade::reference::BlendSamples(sa.samples.data(), sb.samples.data(), samples.data(),
                                       samples.size(), 0.25f);
    EXPECT_EQ(so.samples, samples);
    ExpectAllReleased(a, b, out, sa, sb, so);

    // Starts at 0 so that the 2 can only have come from End.
    LONG track = 0;
    EXPECT_EQ(effect->End(&track), S_OK);
    EXPECT_EQ(track, 2);
    EXPECT_EQ(m_module.canUnloadNow(), S_FALSE);
  }
  EXPECT_EQ(m_module.canUnloadNow(), S_OK);
}

TEST_F(ModuleTest, GetClassObjectFailures) {
  // A non-null marker, never dereferenced: finding null afterwards proves that the failing call
  // cleared the pointer. It is set again before the next call for the same reason.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(m_module.getClassObject(CLSID_VideoWipe, IID_IClassFactory, nullptr), E_POINTER);
  // An interface identifier is no class.
  EXPECT_EQ(m_module.getClassObject(IID_IDRPluginInfo, IID_IClassFactory, &out),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);
  out = reinterpret_cast<void*>(1);
  // Here the class is known, but its class object does not offer the interface asked for.
  EXPECT_EQ(m_module.getClassObject(CLSID_VideoWipe, IID_IDispatch, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(m_module.canUnloadNow(), S_OK);
}

TEST_F(ModuleTest, EveryClassHasOneClassObjectThatCreatesIt) {
  for (const ModuleClass& row : ModuleClasses()) {
    const CLSID* clsid = row.clsid;
    SCOPED_TRACE(GuidKey(*clsid));
    // Declared inside the loop so that each round drops its references; one left over would make
    // the unload check after the loop fail.
    ComPtr<IUnknown> first, second;
    ASSERT_EQ(m_module.getClassObject(*clsid, IID_IUnknown, first.PutVoid()), S_OK);
    ASSERT_EQ(m_module.getClassObject(*clsid, IID_IClassFactory, second.PutVoid()), S_OK);
    ComPtr<IUnknown> secondIdentity;
    // COM promises equal pointers only for IUnknown, so the factory pointer is first turned into
    // its identity before the two are compared.
    ASSERT_EQ(second->QueryInterface(IID_IUnknown, secondIdentity.PutVoid()), S_OK);
    EXPECT_EQ(first.Get(), secondIdentity.Get());
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(first.As(IID_IClassFactory, &factory), S_OK);
    ComPtr<IDispatch> object;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, object.PutVoid()), S_OK);
    EXPECT_TRUE(object);
  }
  EXPECT_EQ(m_module.canUnloadNow(), S_OK);
}

TEST_F(ModuleTest, CreateInstanceFailures) {
  auto factory = Factory(CLSID_VideoCrossFade);
  ASSERT_TRUE(factory);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IDRVideoEffectPlugin, nullptr), E_POINTER);
  void* out = reinterpret_cast<void*>(1);
  hostmedia::MediaRef outer("outer");
  // A non-null outer object asks for aggregation, which the factory refuses while still clearing
  // the result.
  EXPECT_EQ(factory->CreateInstance(outer.Unknown(), IID_IDRVideoEffectPlugin, &out),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);
  // An interface the class lacks: the object made for the question is freed.
  out = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  // The class-object reference is itself a hold on the module, so it has to go before the check
  // can show that the failed calls left nothing behind.
  factory.Reset();
  EXPECT_EQ(m_module.canUnloadNow(), S_OK);
}

// What keeps the module loaded: each case takes a hold and hands back how
// to let go of it.
struct HoldCase {
  const char* name;
  // Takes the hold and returns the function that undoes it, to be called exactly once.
  std::function<std::function<void()>(ModuleTest*, LoadedModule&)> take;
};

// The parameter is an index into kHolds.
class ModuleHoldTest : public ModuleTest, public ::testing::WithParamInterface<int> {};

const HoldCase kHolds[] = {
    {"live effect object",
     [](ModuleTest*, LoadedModule& m) -> std::function<void()> {
       ComPtr<IClassFactory> f;
       m.getClassObject(CLSID_VideoWipe, IID_IClassFactory, f.PutVoid());
       // Kept on the heap so that calling the returned function releases the object at that
       // moment. The factory reference is gone once this lambda returns, leaving the object as the
       // only hold.
       auto* object = new ComPtr<IUnknown>();
       f->CreateInstance(nullptr, IID_IUnknown, object->PutVoid());
       return [object] { delete object; };
     }},
    {"outside class-object reference",
     [](ModuleTest*, LoadedModule& m) -> std::function<void()> {
       auto* f = new ComPtr<IClassFactory>();
       m.getClassObject(CLSID_VideoFadeIn, IID_IClassFactory, f->PutVoid());
       return [f] { delete f; };
     }},
    {"two outside class-object references",
     [](ModuleTest*, LoadedModule& m) -> std::function<void()> {
       IClassFactory* f = nullptr;
       m.getClassObject(CLSID_VideoFadeIn, IID_IClassFactory, reinterpret_cast<void**>(&f));
       // One reference came from the request and one from here, hence two releases.
       f->AddRef();
       return [f] {
         f->Release();
         f->Release();
       };
     }},
    {"LockServer(TRUE)",
     [](ModuleTest*, LoadedModule& m) -> std::function<void()> {
       ComPtr<IClassFactory> f;
       m.getClassObject(CLSID_VideoWatermark, IID_IClassFactory, f.PutVoid());
       // The lock must hold the module by itself, as the factory reference ends with this lambda.
       // Letting go therefore fetches the class object again to unlock it.
       f->LockServer(TRUE);
       return [&m] {
         ComPtr<IClassFactory> again;
         m.getClassObject(CLSID_VideoWatermark, IID_IClassFactory, again.PutVoid());
         again->LockServer(FALSE);
       };
     }},
    {"generic information object",
     [](ModuleTest*, LoadedModule& m) -> std::function<void()> {
       ComPtr<IClassFactory> f;
       m.getClassObject(CLSID_DRPluginInfo, IID_IClassFactory, f.PutVoid());
       auto* object = new ComPtr<IDRPluginInfo>();
       f->CreateInstance(nullptr, IID_IDRPluginInfo, object->PutVoid());
       return [object] { delete object; };
     }},
};

TEST_P(ModuleHoldTest, CanUnloadNowFollowsTheHold) {
  const HoldCase& c = kHolds[GetParam()];
  SCOPED_TRACE(c.name);
  // Shows that nothing held the module beforehand, so the S_FALSE that follows is due to this
  // case's hold.
  EXPECT_EQ(m_module.canUnloadNow(), S_OK);
  auto release = c.take(this, m_module);
  EXPECT_EQ(m_module.canUnloadNow(), S_FALSE);
  release();
  EXPECT_EQ(m_module.canUnloadNow(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(Holds, ModuleHoldTest,
                         ::testing::Range(0, static_cast<int>(std::size(kHolds))),
                         [](const auto& info) {
                           std::string n = kHolds[info.param].name;
                           for (char& ch : n) {
                             // Test names may hold only letters, digits and underscores:
                             // "LockServer(TRUE)" becomes "LockServer_TRUE_". The cast matters
                             // because isalnum is undefined for negative values.
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return n;
                         });

TEST_F(ModuleTest, ConcurrentFirstRequestsShareOneClassObject) {
  // Each round loads the module afresh, so the class object does not exist
  // yet when the threads ask for it together.
  for (int round = 0; round < 20; ++round) {
    LoadedModule fresh;
    std::string error;
    // The previous copy goes first, since loading the same path while it is still loaded could
    // hand back that copy with its class object already made. Free also clears the handle, so
    // TearDown has nothing to free if the load fails.
    m_module.Free();
    ASSERT_TRUE(fresh.Load(DRAVIK_MODULE_PATH, &error)) << error;
    constexpr int kThreads = 8;
    // Holds each thread until all eight have arrived, so that their requests overlap as closely as
    // possible.
    std::barrier start(kThreads);
    IClassFactory* got[kThreads] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        start.arrive_and_wait();
        // Each thread writes only its own slot, and the slots are read after the joins, so no lock
        // is needed.
        fresh.getClassObject(CLSID_VideoOverlay, IID_IClassFactory, reinterpret_cast<void**>(&got[t]));
      });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
      ASSERT_NE(got[t], nullptr);
      EXPECT_EQ(got[t], got[0]);
    }
    // Every request returned a reference of its own, even though the pointers are equal: eight
    // requests, eight releases.
    for (auto* f : got) f->Release();
    EXPECT_EQ(fresh.canUnloadNow(), S_OK);
    // Copies the plain handle and entry points. LoadedModule has no destructor, so the module is
    // freed once, by the next round or by TearDown.
    m_module = fresh;
  }
}

TEST_F(ModuleTest, GenericInformationClassAnswersOnlyItsInterface) {
  auto info = Create<IDRPluginInfo>(CLSID_DRPluginInfo, IID_IDRPluginInfo);
  ASSERT_TRUE(info);
  ComPtr<IUnknown> other;
  EXPECT_EQ(info->QueryInterface(IID_IDRVideoEffectPlugin, other.PutVoid()), E_NOINTERFACE);
  EXPECT_EQ(info->QueryInterface(IID_IPluginEntry, other.PutVoid()), E_NOINTERFACE);
  ComPtr<IDispatch> dispatch;
  EXPECT_EQ(info->QueryInterface(IID_IDispatch, dispatch.PutVoid()), S_OK);
  EXPECT_EQ(static_cast<void*>(dispatch.Get()), static_cast<void*>(info.Get()));

  BSTR s = nullptr;
  GUID g = PluginTypeOneClip;
  // Preset values show whether a method writes to its arguments: even those that answer S_OK must
  // leave them alone. The sum checked at the end is 7 + 7 + 7 = 21.
  LONG a = 7, b = 7, c = 7;
  EXPECT_EQ(info->GetPluginInfo(&s, &s, &s, &s, &g, &g), E_NOTIMPL);
  EXPECT_EQ(info->GetPluginVersion(&a, &b, &c), E_NOTIMPL);
  EXPECT_EQ(info->GetPluginType(&g), S_OK);
  EXPECT_EQ(g, PluginTypeOneClip);
  EXPECT_EQ(info->DoPluginProperties(), S_OK);
  // A marker address that is only compared, never followed or released.
  IUnknown* icon = reinterpret_cast<IUnknown*>(0x10);
  EXPECT_EQ(info->GetPluginIcon(&icon), S_OK);
  EXPECT_EQ(icon, reinterpret_cast<IUnknown*>(0x10));
  EXPECT_EQ(info->MakeDuplicateInstance(&icon), S_OK);
  EXPECT_EQ(icon, reinterpret_cast<IUnknown*>(0x10));
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(a + b + c, 21);
}

TEST_F(ModuleTest, GenericEffectClassDoesNoWork) {
  auto plugin = Create<IDRVideoEffectPlugin>(CLSID_DRVideoEffectPlugin, IID_IDRVideoEffectPlugin);
  ASSERT_TRUE(plugin);
  ComPtr<IUnknown> other;
  EXPECT_EQ(plugin->QueryInterface(IID_IDRPluginInfo, other.PutVoid()), E_NOINTERFACE);
  EXPECT_EQ(plugin->QueryInterface(IID_IEffectEntry, other.PutVoid()), E_NOINTERFACE);
  LONG track = 5;
  EXPECT_EQ(plugin->Init(), E_NOTIMPL);
  EXPECT_EQ(plugin->Start(1.0f, 30), E_NOTIMPL);
  EXPECT_EQ(plugin->ProcessFrame(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0.0f, 0),
            E_NOTIMPL);
  EXPECT_EQ(plugin->End(&track), E_NOTIMPL);
  EXPECT_EQ(plugin->Shutdown(), E_NOTIMPL);
  EXPECT_EQ(track, 5);
  // These three getters report success, unlike the methods above, yet write nothing: 9 + 9 + 9
  // stays 27.
  double d = 9.0, begin = 9.0, end = 9.0;
  EXPECT_EQ(plugin->GetDuration(&d), S_OK);
  EXPECT_EQ(plugin->GetEffectBeginOffset(&begin), S_OK);
  EXPECT_EQ(plugin->GetEffectEndOffset(&end), S_OK);
  EXPECT_EQ(d + begin + end, 27.0);
}

}  // namespace
}  // namespace dravik::testing
