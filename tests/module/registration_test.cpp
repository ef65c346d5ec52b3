// Self-registration: the class keys in table order, the plug-in list, the
// type library's keys, removal, and failures part-way.
#include <functional>
#include <set>

#include "dravik/platform/dialog.h"
#include "dravik/platform/dialog_automation.h"
#include "dravik/platform/typelib.h"
#include "module_fixture.h"
#include "support/effect_harness.h"
#include "support/module_classes.h"

namespace dravik::testing {
namespace {

using ClassRow = ModuleClass;
// Table order.
const std::span<const ClassRow> kClasses = ModuleClasses();

// Each plug-in on the list is a subkey here, named after the effect, with the effect's class
// identifier as its default value. The list hangs under the information class's own key, which is
// why both are still there after unregistration.
const std::string kPluginList = "CLSID\\" + GuidKey(CLSID_DRPluginInfo) + "\\Plugins";
const std::string kTypeLib = "TypeLib\\" + GuidKey(LIBID_DRAVIKLib);

// Never fails by itself: a missing key and a missing value come back as two different marker
// texts, so a failed EXPECT_EQ shows which of them was absent. An empty name reads the key's
// default value.
std::string Value(const platform::RegistryTree& tree, const std::string& path,
                  const std::string& name = "") {
  const platform::RegistryKey* key = tree.Find(path);
  if (!key) return "<no key>";
  const std::string* v = key->GetValue(name);
  return v ? *v : "<no value>";
}

// Looks for the server key below the class key, so a class whose own key exists without
// InprocServer32 counts as not registered. The failure test depends on this to tell a finished
// class from a broken-off one.
bool ClassRegistered(const platform::RegistryTree& tree, const ClassRow& row) {
  return tree.Find("CLSID\\" + GuidKey(*row.clsid) + "\\InprocServer32") != nullptr;
}

// Every key path of the tree.
void CollectKeys(const platform::RegistryKey& key, const std::string& path,
                 std::set<std::string>* out) {
  // Adds a key before it descends, so parents are in the set as well as leaves. The empty starting
  // path stands for the root, which is not added itself and puts no backslash in front: "CLSID"
  // comes first, then "CLSID\{...}".
  for (const auto& name : key.SubkeyNames()) {
    const std::string child = path.empty() ? name : path + "\\" + name;
    out->insert(child);
    CollectKeys(*key.Subkey(name), child, out);
  }
}

TEST_F(ModuleTest, RegistrationWritesEveryClassWithTheModulePath) {
  ASSERT_EQ(m_module.registerServer(), S_OK);
  const auto tree = SavedRegistry();
  for (const auto& row : kClasses) {
    SCOPED_TRACE(row.name);
    const std::string key = "CLSID\\" + GuidKey(*row.clsid);
    EXPECT_EQ(Value(tree, key), std::string(row.name) + " Class");
    EXPECT_EQ(Value(tree, key + "\\InprocServer32"), DRAVIK_MODULE_PATH);
    // ThreadingModel is a named value of the same key whose default value is the module path.
    EXPECT_EQ(Value(tree, key + "\\InprocServer32", "ThreadingModel"), "Apartment");
  }
}

// Comparing whole sets makes an extra entry fail as surely as a missing one, and leaves the order
// of the subkeys free.
TEST_F(ModuleTest, PluginListHoldsExactlyTheFiveListedEffects) {
  ASSERT_EQ(m_module.registerServer(), S_OK);
  const auto tree = SavedRegistry();
  const platform::RegistryKey* list = tree.Find(kPluginList);
  ASSERT_TRUE(list);
  const auto names = list->SubkeyNames();
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
            (std::set<std::string>{"VideoCrossFade", "VideoFadeIn", "VideoWatermark",
                                   "VideoFadeOut", "VideoWipe"}));
  EXPECT_EQ(Value(tree, kPluginList + "\\VideoCrossFade"), GuidKey(CLSID_VideoCrossFade));
  EXPECT_EQ(Value(tree, kPluginList + "\\VideoWipe"), GuidKey(CLSID_VideoWipe));
  // Written out instead of built with GuidKey, so the stored text itself is pinned. The comparison
  // is by character, and the lower-case "d" in "11d4" counts.
  EXPECT_EQ(Value(tree, kPluginList + "\\VideoWatermark"), "{57C8A6A3-2B51-11d4-AEA7-0050DAC36128}");
}

// Compares the registry's full text, so a second run may neither add a key nor change a value that
// the first one wrote.
TEST_F(ModuleTest, RegisteringTwiceLeavesTheSameRegistry) {
  ASSERT_EQ(m_module.registerServer(), S_OK);
  const std::string once = RegistryText();
  ASSERT_EQ(m_module.registerServer(), S_OK);
  EXPECT_EQ(RegistryText(), once);
}

// The entry is planted before registration and belongs to no effect of the module. It can only
// disappear if registering clears the old list instead of adding to it.
TEST_F(ModuleTest, RegistrationRebuildsAStalePluginList) {
  ASSERT_EQ(platform::EditRegistry([](platform::RegistryTree& t) {
              t.Create(kPluginList + "\\OldEffect")->SetValue("", "{00000000-0000-0000-0000-000000000001}");
              return S_OK;
            }),
            S_OK);
  ASSERT_EQ(m_module.registerServer(), S_OK);
  EXPECT_EQ(SavedRegistry().Find(kPluginList + "\\OldEffect"), nullptr);
}

TEST_F(ModuleTest, TypeLibraryKeys) {
  ASSERT_EQ(m_module.registerServer(), S_OK);
  const auto tree = SavedRegistry();
  const std::string module = DRAVIK_MODULE_PATH;
  // Keeps the trailing slash: "/a/b/dravik.so" gives "/a/b/". A path without a slash gives an
  // empty string, since npos + 1 wraps to 0.
  const std::string dir = module.substr(0, module.rfind('/') + 1);
  EXPECT_EQ(Value(tree, kTypeLib + "\\1.0"), "Dravik 1.0 Type Library");
  EXPECT_EQ(Value(tree, kTypeLib + "\\1.0\\0\\win64"), module);
  // The loaded library's flags, as the system writes them: it has a disk image.
  EXPECT_EQ(Value(tree, kTypeLib + "\\1.0\\FLAGS"), "8");
  EXPECT_EQ(Value(tree, kTypeLib + "\\1.0\\HELPDIR"), dir);
  for (const auto& row : kClasses) {
    SCOPED_TRACE(row.name);
    // The interface is found by the identifier in the row and must be named after the class: a row
    // named VideoWipe needs "IVideoWipe".
    const std::string key = "Interface\\" + GuidKey(*row.answers);
    EXPECT_EQ(Value(tree, key), std::string("I") + row.name);
    // PSOAInterface is the automation marshaler, which works from a type library. It needs the
    // TypeLib subkey and its Version to find the description of the interface.
    EXPECT_EQ(Value(tree, key + "\\ProxyStubClsid32"), GuidKey(CLSID_PSOAInterface));
    EXPECT_EQ(Value(tree, key + "\\TypeLib"), GuidKey(LIBID_DRAVIKLib));
    EXPECT_EQ(Value(tree, key + "\\TypeLib", "Version"), "1.0");
  }

  ComPtr<ITypeLib> lib;
  // Loads by identifier and version through the registry, which proves that the keys checked above
  // really lead to a library.
  ASSERT_EQ(LoadRegTypeLib(LIBID_DRAVIKLib, 1, 0, LOCALE_NEUTRAL, lib.Put()), S_OK);
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, LIBID_DRAVIKLib);
  // The attributes belong to the library and go back to it while `lib` still holds its reference.
  lib->ReleaseTLibAttr(attr);
}

TEST_F(ModuleTest, UnregistrationLeavesOnlyTheInformationKeyAndAnEmptyList) {
  ASSERT_EQ(m_module.registerServer(), S_OK);
  ASSERT_EQ(m_module.unregisterServer(), S_OK);
  const auto tree = SavedRegistry();
  std::set<std::string> keys;
  // Gathers every remaining key, so the comparison below also catches leftovers that nobody
  // thought to look for.
  CollectKeys(tree.Root(), "", &keys);
  // The roots of the type-library keys may stay, as the system keeps them.
  for (const char* root : {"TypeLib", "Interface"}) {
    const platform::RegistryKey* k = tree.Find(root);
    // A root is forgiven only when it is empty. With anything left beneath it, the root and its
    // children stay in the set and the comparison fails.
    if (k && !k->HasSubkeys()) keys.erase(root);
  }
  const std::string info = "CLSID\\" + GuidKey(CLSID_DRPluginInfo);
  EXPECT_EQ(keys, (std::set<std::string>{"CLSID", info, kPluginList}));
  EXPECT_EQ(Value(tree, info), "DRPluginInfo Class");
  ComPtr<ITypeLib> lib;
  EXPECT_EQ(LoadRegTypeLib(LIBID_DRAVIKLib, 1, 0, LOCALE_NEUTRAL, lib.Put()),
            TYPE_E_LIBNOTREGISTERED);
}

TEST_F(ModuleTest, UnregisteringWhatIsNotRegisteredSucceeds) {
  EXPECT_EQ(m_module.unregisterServer(), S_OK);
}

// A key that cannot be created stops registration in that class: the
// classes before it stay registered, it and the later ones are not, and
// neither is the type library.
TEST_F(ModuleTest, KeyCreationFailureStopsAtThatClass) {
  // Holds table indexes. Several values of n can fail within the same class, and the set counts
  // that class once.
  std::set<std::size_t> failingClasses;
  // Each round moves the failure one key creation further on, until n lies beyond the last one and
  // registration succeeds. The bound of 2000 keeps a registration that never succeeds from looping
  // forever.
  for (int n = 1;; ++n) {
    ASSERT_LT(n, 2000) << "registration never succeeded";
    // Every round starts from an empty registry; otherwise classes written in an earlier round
    // would be counted as registered in this one. Removing a file that does not exist is no error.
    std::filesystem::remove(m_registry);
    platform::SetRegistryKeyCreationFailure(n);
    const HRESULT hr = m_module.registerServer();
    // Switched off before the result is looked at, because the loop may end on the next line and
    // the setting would outlive it.
    platform::SetRegistryKeyCreationFailure(0);
    if (SUCCEEDED(hr)) break;
    const auto tree = SavedRegistry();
    // Counts the unbroken run of registered classes from the start of the table, which is also the
    // index of the class that failed. With rows 0 and 1 written, it ends at 2, and row 2 is the
    // one that broke off.
    std::size_t registered = 0;
    while (registered < kClasses.size() && ClassRegistered(tree, kClasses[registered])) ++registered;
    for (std::size_t k = registered; k < kClasses.size(); ++k) {
      EXPECT_FALSE(ClassRegistered(tree, kClasses[k])) << "n=" << n << " " << kClasses[k].name;
    }
    // The status tells the two stages apart: a failure within a class gives DISP_E_EXCEPTION, and
    // one after all classes are written gives TYPE_E_REGISTRYACCESS.
    if (registered < kClasses.size()) {
      SCOPED_TRACE("failing in " + std::string(kClasses[registered].name));
      EXPECT_EQ(hr, DISP_E_EXCEPTION) << "n=" << n;
      failingClasses.insert(registered);
      EXPECT_EQ(tree.Find(kTypeLib), nullptr);
    } else {
      EXPECT_EQ(hr, TYPE_E_REGISTRYACCESS) << "n=" << n;  // the type library's keys
    }
  }
  // The failure reached every class in turn.
  EXPECT_EQ(failingClasses.size(), kClasses.size());
}

TEST_F(ModuleTest, ApostropheInTheModulePathIsKeptInTheRegistry) {
  LoadedModule other;
  const auto copy = LoadCopy("it's here", &other);
  ASSERT_TRUE(other.module);
  EXPECT_EQ(other.registerServer(), S_OK);
  const auto tree = SavedRegistry();
  // The copy registers its own path, not that of the fixture's module, with the apostrophe neither
  // dropped nor doubled.
  EXPECT_EQ(Value(tree, "CLSID\\" + GuidKey(CLSID_VideoWipe) + "\\InprocServer32"), copy.string());
  EXPECT_EQ(Value(tree, kTypeLib + "\\1.0\\0\\win64"), copy.string());
  EXPECT_EQ(other.unregisterServer(), S_OK);
  EXPECT_EQ(SavedRegistry().Find(kTypeLib), nullptr);
  other.Free();
}

// A module whose resources hold no type library registers the ".tlb" file
// beside it, and fails with the loader's status when there is none.
TEST_F(ModuleTest, TypeLibraryFallsBackToTheFileBesideTheModule) {
  LoadedModule other;
  const auto dir = LoadCopy("bare", &other).parent_path();
  ASSERT_TRUE(other.module);
  std::vector<platform::ResourceEntry> entries;
  // The scripts are fetched from the module's own resources before the new table is attached in
  // their place.
  for (unsigned id : {101u, 102u, 104u, 105u, 106u, 107u, 108u, 109u, 110u}) {
    const auto script = platform::FindResource(other.module, "REGISTRY", id);
    ASSERT_FALSE(script.empty()) << id;
    entries.push_back({"REGISTRY", id, script.data(), script.size()});
  }
  // Points into `entries`, so the vector must stay alive and unchanged for as long as the table is
  // attached.
  const platform::ResourceTable scriptsOnly{entries.data(), entries.size()};
  platform::AttachModuleResources(other.module, &scriptsOnly);

  // The type library comes after the classes and its failure does not undo them: the call fails,
  // yet every class stays registered.
  EXPECT_EQ(other.registerServer(), TYPE_E_CANTLOADLIBRARY);
  auto tree = SavedRegistry();
  for (const auto& row : kClasses) EXPECT_TRUE(ClassRegistered(tree, row)) << row.name;
  EXPECT_EQ(tree.Find(kTypeLib), nullptr);

  // The same loaded module now succeeds, so the file is looked for at each registration and an
  // earlier failure is not remembered.
  std::filesystem::copy_file(DRAVIK_IDL_PATH, dir / "dravik.tlb");
  EXPECT_EQ(other.registerServer(), S_OK);
  tree = SavedRegistry();
  EXPECT_EQ(Value(tree, kTypeLib + "\\1.0\\0\\win64"), (dir / "dravik.tlb").string());
  // parent_path() drops the final slash while HELPDIR keeps it, so it is added here.
  EXPECT_EQ(Value(tree, kTypeLib + "\\1.0\\HELPDIR"), dir.string() + "/");
  EXPECT_EQ(other.unregisterServer(), S_OK);
  EXPECT_EQ(SavedRegistry().Find(kTypeLib), nullptr);
  platform::DetachModuleResources(other.module);  // the table above goes with this scope
  other.Free();
}

TEST_F(ModuleTest, MakeDuplicateInstanceNeedsTheRegistration) {
  auto info = Create<IDRPluginInfo>(CLSID_VideoCrossFade, IID_IDRPluginInfo);
  ASSERT_TRUE(info);
  // A non-null marker that is never followed. It shows that the failing call itself sets the
  // output to null.
  IUnknown* copy = reinterpret_cast<IUnknown*>(1);
  // The object above was created with nothing registered, so only the duplication goes through the
  // registry.
  EXPECT_EQ(info->MakeDuplicateInstance(&copy), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(copy, nullptr);
}

TEST_F(ModuleTest, MakeDuplicateInstanceGivesAFreshObjectOfTheClass) {
  ASSERT_EQ(m_module.registerServer(), S_OK);
  auto plugin = Create<IDRVideoEffectPlugin>(CLSID_VideoCrossFade, IID_IDRVideoEffectPlugin);
  ASSERT_TRUE(plugin);
  ComPtr<IDRPluginInfo> info;
  ASSERT_EQ(plugin.As(IID_IDRPluginInfo, &info), S_OK);
  // The user sets the duration to 5 seconds in the properties dialog.
  auto previous = platform::SetDialogAutomation([](platform::DialogAutomation& d) {
    d.Type(205, "5");
    d.Click(IDOK);
  });
  // The automation has to be installed before this call, which shows the dialog. An EXPECT, not an
  // ASSERT, lets a failure still reach the line that restores the previous automation.
  EXPECT_EQ(info->DoPluginProperties(), S_OK);
  platform::SetDialogAutomation(previous);
  double duration = 0;
  ASSERT_EQ(plugin->GetDuration(&duration), S_OK);
  // The original must really differ from a new object, or the 2.0 found in the copy later would
  // not show that its settings were left behind.
  ASSERT_EQ(duration, 5.0);

  ComPtr<IUnknown> copy;
  ASSERT_EQ(info->MakeDuplicateInstance(copy.Put()), S_OK);
  ComPtr<IDRPluginInfo> copyInfo;
  ASSERT_EQ(copy.As(IID_IDRPluginInfo, &copyInfo), S_OK);
  // Compared as plain addresses: the pointer handed out as IUnknown is the object's IDRPluginInfo
  // interface itself.
  EXPECT_EQ(static_cast<void*>(copy.Get()), static_cast<void*>(copyInfo.Get()));
  ComPtr<IDRVideoEffectPlugin> copyPlugin;
  ASSERT_EQ(copy.As(IID_IDRVideoEffectPlugin, &copyPlugin), S_OK);
  EXPECT_NE(copyPlugin.Get(), plugin.Get());
  ASSERT_EQ(copyPlugin->GetDuration(&duration), S_OK);
  // A new object's duration, not the 5.0 set in the original: the class is duplicated, not its
  // state.
  EXPECT_EQ(duration, 2.0);
  BSTR shortName = nullptr;
  ASSERT_EQ(copyInfo->GetPluginInfo(&shortName, nullptr, nullptr, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(TakeTaskString(shortName), "CrossFade");
}

}  // namespace
}  // namespace dravik::testing
