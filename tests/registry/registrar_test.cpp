// The registrar and the module's registration scripts.
#include <gtest/gtest.h>

#include <set>

#include "dravik/platform/registrar.h"
#include "dravik/platform/registry.h"
#include "registry_fixture.h"

// Declared outside the namespaces because the table has global scope; inside them the name would
// refer to a different object and fail to link.
extern const dravik::platform::ResourceTable kDravikResources;

namespace dravik {
namespace {

using platform::RegistryTree;
using platform::RunRegistrarScript;

// Ties a script to the names it must write. The listed flag adds three keys to a class: with it a
// script opens 15 keys, without it 12, and the failure tests below count on those numbers.
struct ClassRow {
  unsigned script;
  const char* name;
  const char* clsid;  // as the scripts write it
  bool listed;        // in the plug-in list
};

// The module's class table, in registration order.
const ClassRow kClasses[] = {
    {102, "DRPluginInfo", "{22A0ABC1-EE91-11D3-831C-00C04FA149F1}", false},
    {104, "VideoCrossFade", "{60CC4874-0AD8-11D4-831C-00C04FA149F1}", true},
    {105, "VideoFadeIn", "{2A3EF403-0E23-11D4-831C-00C04FA149F1}", true},
    {110, "VideoWatermark", "{57C8A6A3-2B51-11d4-AEA7-0050DAC36128}", true},
    {106, "VideoFadeOut", "{2A3EF405-0E23-11D4-831C-00C04FA149F1}", true},
    {107, "VideoOverlay", "{2A3EF40E-0E23-11D4-831C-00C04FA149F1}", false},
    {108, "VideoChromaKey", "{C296BF43-0ED1-11D4-831C-00C04FA149F1}", false},
    {109, "VideoWipe", "{C296BF46-0ED1-11D4-831C-00C04FA149F1}", true},
    {101, "DRVideoEffectPlugin", "{22A0ABBF-EE91-11D3-831C-00C04FA149F1}", false},
};
// The same identifier as DRPluginInfo in the table: the plug-in list lives under that class's own
// key. That is why the key outlasts the class when everything is unregistered.
constexpr const char* kListKey = "CLSID\\{22A0ABC1-EE91-11D3-831C-00C04FA149F1}";
// One library identifier for the whole module; each class key refers to it.
constexpr const char* kTypeLib = "{22A0ABB2-EE91-11D3-831C-00C04FA149F1}";
// A module path with an apostrophe, doubled as the scripts' quoting needs.
constexpr const char* kModulePath = "/opt/dravik's plug-ins/dravik.so";
// The form put into the scripts. The value stands between apostrophes there, so the one inside is
// doubled; the registry must end up with the single one of kModulePath.
constexpr const char* kModuleQuoted = "/opt/dravik''s plug-ins/dravik.so";

// Finds a script by number and type together, since the number alone need not be unique among
// resources. The text is built from pointer and size and so needs no terminator. If there is none,
// the test is marked as failed and an empty script is returned.
std::string Script(unsigned id) {
  for (std::size_t i = 0; i < kDravikResources.count; ++i) {
    const auto& e = kDravikResources.entries[i];
    if (e.id == id && std::string_view(e.type) == "REGISTRY")
      return {reinterpret_cast<const char*>(e.data), e.size};
  }
  ADD_FAILURE() << "no registration script " << id;
  return {};
}

// Runs one script against the registry of the current test, with the doubled path in place of
// MODULE. The same text serves both directions; the flag decides whether it adds or removes.
HRESULT RunScript(unsigned id, bool registering) {
  return RunRegistrarScript(Script(id), registering, {{"MODULE", kModuleQuoted}});
}

// Goes through the classes in table order for both directions and stops at the first failure,
// leaving the work of the earlier scripts in place.
HRESULT RunAll(bool registering) {
  for (const ClassRow& row : kClasses) {
    HRESULT hr = RunScript(row.script, registering);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// Adds each key below the given one, depth first, by its full path. The root has an empty path, so
// its children get no leading backslash. Values are not collected.
void CollectPaths(const platform::RegistryKey& key, const std::string& path, std::set<std::string>* out) {
  for (const std::string& name : key.SubkeyNames()) {
    std::string child = path.empty() ? name : path + "\\" + name;
    out->insert(child);
    CollectPaths(*key.Subkey(name), child, out);
  }
}

// The set sorts the paths, so comparisons of layouts do not depend on the order in which keys were
// written.
std::set<std::string> AllPaths(const RegistryTree& tree) {
  std::set<std::string> paths;
  CollectPaths(tree.Root(), "", &paths);
  return paths;
}

// Returns a marker instead of dereferencing null, so a failed comparison says whether the key or
// just its value is absent. The empty name selects the key's default value.
std::string DefaultOf(const RegistryTree& tree, const std::string& path) {
  const auto* key = tree.Find(path);
  if (!key) return "<no key " + path + ">";
  const std::string* value = key->GetValue("");
  return value ? *value : "<no value>";
}

// The keys one class writes, as the registry layout has them.
std::set<std::string> KeysOf(const ClassRow& row) {
  const std::string prog = std::string("Dravik.") + row.name;
  const std::string cls = std::string("CLSID\\") + row.clsid;
  std::set<std::string> keys = {prog + ".1",        prog + ".1\\CLSID",    prog,
                                prog + "\\CLSID",   prog + "\\CurVer",     "CLSID",
                                cls,                cls + "\\ProgID",      cls + "\\VersionIndependentProgID",
                                cls + "\\Programmable", cls + "\\InprocServer32", cls + "\\TypeLib"};
  // The list's own two keys belong to each listed class, because any of these scripts may be the
  // first to create them. Where several sets are merged, the repeats fall together.
  if (row.listed) {
    keys.insert(kListKey);
    keys.insert(std::string(kListKey) + "\\Plugins");
    keys.insert(std::string(kListKey) + "\\Plugins\\" + row.name);
  }
  return keys;
}

using Registrar = testing::TempRegistry;

TEST_F(Registrar, EachClassWritesExactlyItsLayout) {
  for (const ClassRow& row : kClasses) {
    SCOPED_TRACE(row.name);
    // Starts each class from an empty registry, so that a key left by an earlier script cannot
    // hide one this script fails to write.
    std::filesystem::remove(m_path);
    ASSERT_EQ(RunScript(row.script, true), S_OK) << platform::LastRegistrarError();
    RegistryTree tree = Saved();
    EXPECT_EQ(AllPaths(tree), KeysOf(row));

    const std::string name = row.name;
    const std::string prog = "Dravik." + name;
    const std::string cls = std::string("CLSID\\") + row.clsid;
    EXPECT_EQ(DefaultOf(tree, prog + ".1"), name + " Class");
    EXPECT_EQ(DefaultOf(tree, prog + ".1\\CLSID"), row.clsid);
    EXPECT_EQ(DefaultOf(tree, prog), name + " Class");
    EXPECT_EQ(DefaultOf(tree, prog + "\\CLSID"), row.clsid);
    EXPECT_EQ(DefaultOf(tree, prog + "\\CurVer"), prog + ".1");
    EXPECT_EQ(DefaultOf(tree, cls), name + " Class");
    EXPECT_EQ(DefaultOf(tree, cls + "\\ProgID"), prog + ".1");
    EXPECT_EQ(DefaultOf(tree, cls + "\\VersionIndependentProgID"), prog);
    EXPECT_FALSE(tree.Find(cls + "\\Programmable")->HasValues());
    EXPECT_EQ(DefaultOf(tree, cls + "\\InprocServer32"), kModulePath);
    const auto* server = tree.Find(cls + "\\InprocServer32");
    // The whole list is compared: the default value, whose name is empty, and the threading model,
    // with nothing beside them.
    EXPECT_EQ(server->ValueNames(), (std::vector<std::string>{"", "ThreadingModel"}));
    EXPECT_EQ(*server->GetValue("ThreadingModel"), "Apartment");
    EXPECT_EQ(DefaultOf(tree, cls + "\\TypeLib"), kTypeLib);
    if (row.listed) {
      // The entry's name is the class name and its default value the class identifier, which leads
      // from the list back to the class.
      EXPECT_EQ(DefaultOf(tree, std::string(kListKey) + "\\Plugins\\" + name), row.clsid);
    }
    // Key names keep the spelling of the script (the watermark's lower-case d).
    const auto names = tree.Find("CLSID")->SubkeyNames();
    // Finding a key ignores case, so the checks above would pass for another spelling. Comparing
    // the stored names as strings does not, and "11d4" has to come back as written.
    EXPECT_NE(std::find(names.begin(), names.end(), row.clsid), names.end());
  }
}

TEST_F(Registrar, RegisteringTwiceLeavesTheSameFileAndExactlyFivePlugins) {
  // A list left by an earlier installation is replaced, not merged.
  ASSERT_EQ(platform::EditRegistry([](RegistryTree& t) {
              return t.Create(std::string(kListKey) + "\\Plugins\\Stale") ? S_OK : E_FAIL;
            }),
            S_OK);
  // After the first run the stale entry must be gone, and a second run must not change a single
  // byte of the file. Order and spelling are therefore part of what is compared.
  ASSERT_EQ(RunAll(true), S_OK) << platform::LastRegistrarError();
  const std::string once = FileText();
  ASSERT_EQ(RunAll(true), S_OK);
  EXPECT_EQ(FileText(), once);

  RegistryTree tree = Saved();
  const auto* list = tree.Find(std::string(kListKey) + "\\Plugins");
  ASSERT_NE(list, nullptr);
  // Sorted by name, not by registration: VideoWatermark is registered before VideoFadeOut but
  // follows it here.
  EXPECT_EQ(list->SubkeyNames(), (std::vector<std::string>{"VideoCrossFade", "VideoFadeIn", "VideoFadeOut",
                                                            "VideoWatermark", "VideoWipe"}));
  std::set<std::string> expected;
  // merge moves paths out of the temporary set and leaves those already present, such as CLSID,
  // behind.
  for (const ClassRow& row : kClasses) expected.merge(KeysOf(row));
  EXPECT_EQ(AllPaths(tree), expected);
}

TEST_F(Registrar, UnregisteringAllLeavesOnlyThePluginInfoKeyWithAnEmptyList) {
  ASSERT_EQ(platform::EditRegistry([](RegistryTree& t) {
              // Someone else's class under CLSID, and someone else's subkey
              // under one of ours: removal keeps both.
              bool ok = t.Create("CLSID\\{00000000-1111-2222-3333-444444444444}") != nullptr;
              return ok ? S_OK : E_FAIL;
            }),
            S_OK);
  ASSERT_EQ(RunAll(true), S_OK);
  // Planted once the class exists, so that removal meets a key it owns with something unknown
  // beneath it.
  ASSERT_EQ(platform::EditRegistry([](RegistryTree& t) {
              return t.Create("Dravik.VideoWipe\\Foreign") ? S_OK : E_FAIL;
            }),
            S_OK);
  ASSERT_EQ(RunAll(false), S_OK) << platform::LastRegistrarError();
  RegistryTree tree = Saved();
  EXPECT_EQ(AllPaths(tree), (std::set<std::string>{
                                "CLSID",
                                "CLSID\\{00000000-1111-2222-3333-444444444444}",
                                kListKey,
                                std::string(kListKey) + "\\Plugins",
                                "Dravik.VideoWipe",
                                "Dravik.VideoWipe\\Foreign",
                            }));
  // The default value survives with its key, although the other keys of that class are gone.
  EXPECT_EQ(DefaultOf(tree, kListKey), "DRPluginInfo Class");
  EXPECT_FALSE(tree.Find(std::string(kListKey) + "\\Plugins")->HasValues());
  EXPECT_EQ(tree.Find("Dravik.VideoWipe")->SubkeyNames(), std::vector<std::string>{"Foreign"})
      << "a key with something left under it stays, without the script's subkeys";

  // Removing what is not registered is no error and changes nothing.
  const std::string before = FileText();
  // Unregistering twice must be harmless: absent keys are skipped, and the text of the file stays
  // identical.
  EXPECT_EQ(RunAll(false), S_OK);
  EXPECT_EQ(FileText(), before);
}

// Makes one key opening fail in the middle of a script and checks that the script's own keys are
// taken back while the classes registered before it stay.
TEST_F(Registrar, KeyCreationFailureRollsBackThatScriptOnly) {
  struct Case {
    std::size_t failingClass;  // index into kClasses
    int failingCreation;       // which key opening of that script fails
  };
  // The positions count from 1. Position 1 fails before the script has opened any key, 12 is the
  // last key of an unlisted class and 15 the last of a listed one; the others fall after CLSID,
  // which is the sixth.
  const Case cases[] = {
      {0, 1}, {0, 12}, {1, 1}, {1, 7}, {1, 15}, {3, 11}, {5, 8}, {8, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(kClasses[c.failingClass].name) + " creation " +
                 std::to_string(c.failingCreation));
    std::filesystem::remove(m_path);
    for (std::size_t i = 0; i < c.failingClass; ++i) ASSERT_EQ(RunScript(kClasses[i].script, true), S_OK);
    const std::string before = Saved().ToText();
    const ClassRow& row = kClasses[c.failingClass];
    // Armed immediately before the script under test, so the count starts with its first key.
    // Setting it back to 0 afterwards turns the failure off; otherwise the scripts that prepare
    // the next case could be hit.
    platform::SetRegistryKeyCreationFailure(c.failingCreation);
    EXPECT_EQ(RunScript(row.script, true), DISP_E_EXCEPTION);
    platform::SetRegistryKeyCreationFailure(0);

    // What stays is what the earlier scripts wrote, and the NoRemove keys
    // (CLSID, the plug-in list and its key) that this one reached.
    std::set<std::string> expected;
    for (std::size_t i = 0; i < c.failingClass; ++i) expected.merge(KeysOf(kClasses[i]));
    const std::size_t earlier = expected.size();
    // The positions at which a script opens the keys it never removes. For {1, 15} all three lie
    // before the failure: CLSID and the list's parent are already there from DRPluginInfo, so
    // Plugins is the one key added. For {1, 7} just CLSID was reached, and it existed.
    const std::pair<int, std::string> noRemove[] = {
        {6, "CLSID"}, {13, kListKey}, {14, std::string(kListKey) + "\\Plugins"}};
    for (const auto& [position, path] : noRemove)
      if (position < c.failingCreation && (position == 6 || row.listed)) expected.insert(path);
    RegistryTree tree = Saved();
    EXPECT_EQ(AllPaths(tree), expected);
    // With no key left over, even the values must match the earlier state. When one was added the
    // texts differ by it, and the comparison of paths above has to do.
    if (expected.size() == earlier) {
      EXPECT_EQ(tree.ToText(), before) << "the earlier registrations are untouched";
    }
  }
}

TEST_F(Registrar, AValueTheFileCannotHoldFailsTheScriptBeforeItWrites) {
  // The file holds no line break in a value: a module path with one would
  // leave the class without its server while reporting success.
  for (const char* path : {"/opt/new\nline/dravik.so", "/opt/return\rhere/dravik.so"}) {
    // Index 0 runs on an empty registry; the others have that many classes registered first, so
    // both an absent and an existing file are covered.
    for (std::size_t failing : {0u, 1u, 3u, 5u}) {
      const ClassRow& row = kClasses[failing];
      SCOPED_TRACE(std::string(row.name) + (std::string_view(path).find('\n') != std::string_view::npos ? " LF" : " CR"));
      std::filesystem::remove(m_path);
      for (std::size_t i = 0; i < failing; ++i) ASSERT_EQ(RunScript(kClasses[i].script, true), S_OK);
      const std::string before = FileText();
      // Passes its own path instead of going through RunScript, which would put in the valid one.
      EXPECT_EQ(RunRegistrarScript(Script(row.script), true, {{"MODULE", path}}), DISP_E_EXCEPTION);
      // The message names the key and the kind of value, so a user can tell that the path is at
      // fault and not the script.
      EXPECT_EQ(platform::LastRegistrarError(),
                std::string("the default value of CLSID\\") + row.clsid +
                    "\\InprocServer32 could not be stored: it holds a line break or a NUL");
      EXPECT_EQ(FileText(), before);
      // With nothing registered before, the refused script must not even have created the file.
      EXPECT_EQ(FileExists(), failing > 0);
    }
  }
}

TEST_F(Registrar, RollbackAfterForceRemoveKeepsTheRemovalRules) {
  // Re-registering a listed effect whose plug-in entry cannot be created: the
  // class key was already replaced, so what stays is what removal keeps.
  ASSERT_EQ(RunAll(true), S_OK);
  platform::SetRegistryKeyCreationFailure(15);  // the Plugins\VideoCrossFade key
  // 104 is VideoCrossFade, and its last key is the one that fails. Rolling back does not bring the
  // previous registration back: the class and its program identifier end up absent, while the
  // other effects keep theirs.
  EXPECT_EQ(RunScript(104, true), DISP_E_EXCEPTION);
  platform::SetRegistryKeyCreationFailure(0);
  RegistryTree tree = Saved();
  EXPECT_EQ(tree.Find("Dravik.VideoCrossFade"), nullptr);
  EXPECT_EQ(tree.Find("CLSID\\{60CC4874-0AD8-11D4-831C-00C04FA149F1}"), nullptr);
  EXPECT_NE(tree.Find(std::string(kListKey) + "\\Plugins\\VideoWipe"), nullptr);
  EXPECT_NE(tree.Find("Dravik.VideoWipe"), nullptr);
}

TEST_F(Registrar, AScriptThatDoesNotParseWritesNothing) {
  struct Case {
    const char* script;
    int line;
  };
  const Case cases[] = {
      {"HKCR\n{\n  Good = s 'written first'\n  Broken = s 'x'\n  {\n", 5},
      {"HKCR\n{\n  Good = s 'x'\n}\n}\n", 5},
      {"HKCR\n{\n  Key = s '%UNKNOWN%'\n}\n", 3},
      {"HKCR\n{\n  Key = s '100%'\n}\n", 3},
      {"HKCR\n{\n  Key = s 'unterminated\n}\n", 3},
      {"HKCR\n{\n  Key = d '1'\n}\n", 3},
      {"HKCR\n{\n  Key = s\n}\n", 4},
      {"HKLM\n{\n  Software\n}\n", 1},
      {"HKCR\n{\n  'Bad\\Name'\n}\n", 3},
      {"HKCR\n{\n  ''\n}\n", 3},
      {"HKCR\n{\n  val = s 'x'\n}\n", 3},
      {"HKCR\n{\n  Key = = s 'x'\n}\n", 3},
      {"HKCR\n{\n  it's\n}\n", 3},
      {"HKCR\n", 1},
      {"{\n}\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(RunRegistrarScript(c.script, true, {{"MODULE", "m"}}), DISP_E_EXCEPTION);
    const std::string message = platform::LastRegistrarError();
    EXPECT_EQ(message.rfind("line " + std::to_string(c.line) + ":", 0), 0u) << message;
    // The first case has a valid key ahead of the fault, so an absent file shows that the script
    // is read to its end before anything is written.
    EXPECT_FALSE(FileExists());
  }
  // The braces balance, 101 opened and 101 closed, and each key is valid, which leaves the depth
  // of nesting as the reason for refusal.
  std::string deep = "HKCR {";
  for (int i = 0; i < 100; ++i) deep += " K {";
  for (int i = 0; i < 100; ++i) deep += " }";
  deep += " }";
  EXPECT_EQ(RunRegistrarScript(deep, true, {}), DISP_E_EXCEPTION);
  EXPECT_FALSE(FileExists());
}

TEST_F(Registrar, DamagedScriptsRunWholeOrNotAtAll) {
  // Each damage of one byte of a real script either still parses, or is
  // rejected before anything is written.
  const std::string script = Script(104);
  const char damage[] = {'{', '}', '\'', '=', '%', ' ', '\\', '\n'};
  // Samples offsets 0, 17, 34 and so on, which keeps the number of runs small while still falling
  // on different parts of the syntax.
  for (std::size_t i = 0; i < script.size(); i += 17) {
    for (char c : damage) {
      std::string damaged = script;
      damaged[i] = c;
      // Read again for each run, because damage that still parses is carried out and changes the
      // file for the runs after it.
      const std::string before = FileText();
      HRESULT hr = RunRegistrarScript(damaged, true, {{"MODULE", "m"}});
      // Any other result would mean that damaged text got past the parser and failed in a later
      // stage.
      ASSERT_TRUE(hr == S_OK || hr == DISP_E_EXCEPTION) << i << " " << c << " " << hr;
      if (hr == DISP_E_EXCEPTION) {
        ASSERT_EQ(FileText(), before) << "offset " << i << " byte " << int(c);
      }
    }
  }
}

TEST_F(Registrar, ScriptLanguageDetails) {
  // Puts the looser forms into one script: a byte order mark, the long name of the root, keywords
  // in another case, a bare word as a value, and a block on a single line.
  const char* script =
      "\xEF\xBB\xBFHKEY_CLASSES_ROOT\n"
      "{\n"
      "  'It''s quoted' = s 'don''t %Name% 100%%'\n"
      "  Plain = s 'tight' { val 'Named Value' = s bare }\n"
      "  Delete Doomed\n"
      "  noremove Kept { Child = s 'c' }\n"
      "}\n";
  ASSERT_EQ(platform::EditRegistry([](RegistryTree& t) {
              t.Create("Doomed\\Sub");
              return S_OK;
            }),
            S_OK);
  // The replacement is put in as script text and unquoted with the rest. 'don''t %Name% 100%%'
  // first gains O''Brien, then the doubled apostrophes and percent signs shrink to one, giving
  // don't O'Brien 100%. NAME also matches %Name%, so case does not count.
  ASSERT_EQ(RunRegistrarScript(script, true, {{"NAME", "O''Brien"}}), S_OK)
      << platform::LastRegistrarError();
  RegistryTree tree = Saved();
  EXPECT_EQ(DefaultOf(tree, "It's quoted"), "don't O'Brien 100%");
  EXPECT_EQ(DefaultOf(tree, "Plain"), "tight");
  EXPECT_EQ(*tree.Find("Plain")->GetValue("Named Value"), "bare");
  EXPECT_EQ(tree.Find("Doomed"), nullptr) << "Delete removes the key when registering";
  EXPECT_EQ(DefaultOf(tree, "Kept\\Child"), "c");

  ASSERT_EQ(RunRegistrarScript(script, false, {{"name", "O''Brien"}}), S_OK);
  // Removing takes out the child of Kept but leaves Kept itself, because of its noremove. Doomed
  // is absent and stays so without an error.
  EXPECT_EQ(AllPaths(Saved()), std::set<std::string>{"Kept"});
}

TEST_F(Registrar, ForceRemoveReplacesTheKeyWithEverythingUnderIt) {
  ASSERT_EQ(RunScript(109, true), S_OK);
  // Plants one extra key under the class and one under the program identifier, to show that the
  // two are treated differently when the script runs again.
  ASSERT_EQ(platform::EditRegistry([](RegistryTree& t) {
              t.Create("CLSID\\{C296BF46-0ED1-11D4-831C-00C04FA149F1}\\Leftover");
              t.Create("Dravik.VideoWipe\\Extra");
              return S_OK;
            }),
            S_OK);
  ASSERT_EQ(RunScript(109, true), S_OK);
  RegistryTree tree = Saved();
  EXPECT_EQ(tree.Find("CLSID\\{C296BF46-0ED1-11D4-831C-00C04FA149F1}\\Leftover"), nullptr);
  EXPECT_NE(tree.Find("Dravik.VideoWipe\\Extra"), nullptr) << "program identifiers are only opened";
}

TEST_F(Registrar, ACorruptRegistryStopsTheScriptAndStaysAsItWas) {
  WriteFile("not a registry\r\n");
  // The reader's own code comes back, not the DISP_E_EXCEPTION of a faulty script, so a caller can
  // tell a broken registry from a broken script.
  EXPECT_EQ(RunScript(104, true), REGDB_E_READREGDB);
  EXPECT_NE(platform::LastRegistrarError().find(m_path), std::string::npos);
  // Unreadable content is left for someone to recover; starting over with an empty registry would
  // have wiped out the registrations of others.
  EXPECT_EQ(FileText(), "not a registry\r\n");
}

}  // namespace
}  // namespace dravik
