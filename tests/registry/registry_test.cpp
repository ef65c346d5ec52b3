// The key tree, its REGEDIT4 text and the registry file transactions.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <set>

#include "dravik/platform/registry.h"
#include "registry_fixture.h"

namespace dravik {
namespace {

using platform::RegistryKey;
using platform::RegistryTree;

// Pointer equality is the check here: looking a path up, or creating it again in other letter
// case, must give back the very node made first, not an equal copy. SubkeyNames then shows that
// the spelling of the first Create is the one kept.
TEST(RegistryTree, NamesCompareWithoutCaseAndKeepTheirSpelling) {
  RegistryTree tree;
  RegistryKey* created = tree.Create("CLSID\\{60cc4874-0ad8-11d4-831c-00c04fa149f1}\\InprocServer32");
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(tree.Find("clsid\\{60CC4874-0AD8-11D4-831C-00C04FA149F1}\\INPROCSERVER32"), created);
  EXPECT_EQ(tree.Create("Clsid\\{60CC4874-0AD8-11D4-831C-00C04FA149F1}\\inprocserver32"), created);
  EXPECT_EQ(tree.Root().SubkeyNames(), std::vector<std::string>{"CLSID"});
  EXPECT_EQ(tree.Find("CLSID")->SubkeyNames(),
            std::vector<std::string>{"{60cc4874-0ad8-11d4-831c-00c04fa149f1}"});

  ASSERT_TRUE(created->SetValue("ThreadingModel", "Apartment"));
  // The same value under another spelling: the data changes from Apartment to Both, while the name
  // stays as first written, so ValueNames still lists one entry.
  ASSERT_TRUE(created->SetValue("THREADINGMODEL", "Both"));
  EXPECT_EQ(created->ValueNames(), std::vector<std::string>{"ThreadingModel"});
  ASSERT_NE(created->GetValue("threadingmodel"), nullptr);
  EXPECT_EQ(*created->GetValue("threadingmodel"), "Both");
  EXPECT_TRUE(created->DeleteValue("threadingModel"));
  EXPECT_FALSE(created->HasValues());
}

TEST(RegistryTree, RejectsNamesAndTextTheFileCannotHold) {
  RegistryTree tree;
  // Three of these paths contain an empty name (in the middle, at the start, at the end) and the
  // fourth has a line break, which would split the key's line in the file.
  for (const char* path : {"A\\\\B", "\\A", "A\\", "A\nB"}) EXPECT_EQ(tree.Create(path), nullptr) << path;
  EXPECT_EQ(tree.Create(std::string(256, 'k')), nullptr);
  std::string tooDeep = "K";
  // The loop adds 512 names to the first one, so the path has 513 levels, one too many. Dropping
  // its first two characters, "K\", leaves exactly 512, which must be accepted.
  for (int i = 0; i < 512; ++i) tooDeep += "\\K";
  EXPECT_EQ(tree.Create(tooDeep), nullptr);
  EXPECT_NE(tree.Create(tooDeep.substr(2)), nullptr) << "512 levels are allowed";
  // Takes away the 512-level chain that was rightly made, so that the next check sees only what a
  // refused path left behind, such as an "A" from the path with the doubled separator.
  tree.Delete("K");
  EXPECT_FALSE(tree.Root().HasSubkeys()) << "a rejected path must create none of its parents";
  RegistryKey* key = tree.Create("Key");
  ASSERT_NE(key, nullptr);
  EXPECT_FALSE(key->SetValue("", "two\nlines"));
  EXPECT_FALSE(key->SetValue("a\rb", "x"));
  // The explicit length of 8 is needed: built from the bare literal, the string would end at the
  // NUL and hold only "nul", which is ordinary text.
  EXPECT_FALSE(key->SetValue("", std::string("nul\0byte", 8)));
  EXPECT_FALSE(key->HasValues());
}

// DeleteIfNoSubkeys has to go from the leaf upwards: B is refused while C exists and goes once C
// is gone. Delete takes the whole subtree at once, and reports false when there is nothing at the
// path.
TEST(RegistryTree, DeletesWholeSubtreesOrOnlyChildlessKeys) {
  RegistryTree tree;
  ASSERT_NE(tree.Create("A\\B\\C"), nullptr);
  EXPECT_FALSE(tree.DeleteIfNoSubkeys("a\\b"));
  EXPECT_TRUE(tree.DeleteIfNoSubkeys("a\\b\\c"));
  EXPECT_TRUE(tree.DeleteIfNoSubkeys("a\\b"));
  ASSERT_NE(tree.Create("A\\B\\C"), nullptr);
  EXPECT_TRUE(tree.Delete("a"));
  EXPECT_EQ(tree.Find("A"), nullptr);
  EXPECT_FALSE(tree.Delete("a"));
  EXPECT_FALSE(tree.Delete(""));
}

// The hook is set by a free function and belongs to no tree, so a count left armed would reach
// into later tests. With 2, "One" passes and "Two" fails, after which the hook is spent and the
// same "Two" succeeds. Each path here is a single new key, so one Create is one opening.
TEST(RegistryTree, KeyCreationFailureHookFailsTheNthOpening) {
  RegistryTree tree;
  platform::SetRegistryKeyCreationFailure(2);
  EXPECT_NE(tree.Create("One"), nullptr);
  EXPECT_EQ(tree.Create("Two"), nullptr);
  EXPECT_NE(tree.Create("Three"), nullptr);
  EXPECT_NE(tree.Create("Two"), nullptr) << "the hook fires once";
  platform::SetRegistryKeyCreationFailure(1);
  // Zero disarms the hook. Without this call the pending count of 1 would make the creation of
  // "Four" fail.
  platform::SetRegistryKeyCreationFailure(0);
  EXPECT_NE(tree.Create("Four"), nullptr);
}

// The expected text also fixes the order and the layout: the default value comes first as @, "Odd"
// precedes "ThreadingModel" although it was set later, and a key without values, parent or leaf,
// still gets its own line.
TEST(RegistryText, WritesRegedit4WithEscapedQuotesAndBackslashes) {
  RegistryTree tree;
  RegistryKey* key = tree.Create("CLSID\\{X}\\InprocServer32");
  ASSERT_NE(key, nullptr);
  key->SetValue("", "C:\\Program Files\\\"Dravik\"\\dravik.dll");
  key->SetValue("ThreadingModel", "Apartment");
  key->SetValue("Odd \"name\" \\", "");
  ASSERT_NE(tree.Create("CLSID\\{X}\\Programmable"), nullptr);
  const std::string expected =
      "REGEDIT4\r\n\r\n"
      "[HKEY_CLASSES_ROOT\\CLSID]\r\n\r\n"
      "[HKEY_CLASSES_ROOT\\CLSID\\{X}]\r\n\r\n"
      "[HKEY_CLASSES_ROOT\\CLSID\\{X}\\InprocServer32]\r\n"
      "@=\"C:\\\\Program Files\\\\\\\"Dravik\\\"\\\\dravik.dll\"\r\n"
      "\"Odd \\\"name\\\" \\\\\"=\"\"\r\n"
      "\"ThreadingModel\"=\"Apartment\"\r\n\r\n"
      "[HKEY_CLASSES_ROOT\\CLSID\\{X}\\Programmable]\r\n\r\n";
  EXPECT_EQ(tree.ToText(), expected);

  RegistryTree parsed;
  std::string error;
  // Reading the text back and writing it again must give the same bytes; the lookups after it show
  // that the escapes were really undone, not merely carried through both ways.
  ASSERT_TRUE(parsed.FromText(expected, &error)) << error;
  EXPECT_EQ(parsed.ToText(), expected);
  EXPECT_EQ(*parsed.Find("clsid\\{x}\\inprocserver32")->GetValue(""),
            "C:\\Program Files\\\"Dravik\"\\dravik.dll");
  EXPECT_EQ(*parsed.Find("CLSID\\{X}\\InprocServer32")->GetValue("odd \"NAME\" \\"), "");
  EXPECT_FALSE(parsed.Find("CLSID\\{X}\\Programmable")->HasValues());
}

TEST(RegistryText, ReadsWhatPeopleAndRegistryEditorsWrite) {
  // LF line ends, a byte-order mark, comments, spaces around "=", deletions.
  const std::string text =
      "\xEF\xBB\xBFREGEDIT4\n"
      "; written by hand\n"
      "[hkey_classes_root\\A\\B]\n"
      "@ = \"default\"\n"
      "\"Gone\"=\"x\"\n"
      "\"Gone\"=-\n"
      "[HKEY_CLASSES_ROOT\\C\\D]\n"
      "[-HKEY_CLASSES_ROOT\\C]\n";
  RegistryTree tree;
  std::string error;
  ASSERT_TRUE(tree.FromText(text, &error)) << error;
  ASSERT_NE(tree.Find("A\\B"), nullptr);
  EXPECT_EQ(*tree.Find("A\\B")->GetValue(""), "default");
  // The "=-" line removes the value set on the line before it. In the same way "[-...]" removes C
  // together with the D created under it, so deletions take effect in file order.
  EXPECT_EQ(tree.Find("A\\B")->GetValue("Gone"), nullptr);
  EXPECT_EQ(tree.Find("C"), nullptr);
  // Parsing replaces what the tree held: A\B from the text before is gone afterwards. Empty text
  // needs no REGEDIT4 header, unlike text with anything in it that is not a header.
  EXPECT_TRUE(tree.FromText("", &error)) << "an empty file is an empty registry";
  EXPECT_FALSE(tree.Root().HasSubkeys());
}

TEST(RegistryText, ReportsTheLineOfWhatItCannotParse) {
  struct Case {
    const char* text;
    int line;
  };
  const Case cases[] = {
      {"Windows Registry Editor Version 5.00\r\n", 1},
      {"REGEDIT4\r\n\r\n\"v\"=\"value before any key\"\r\n", 3},
      {"REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software]\r\n", 2},
      {"REGEDIT4\r\n[HKEY_CLASSES_ROOTX]\r\n", 2},
      {"REGEDIT4\r\n[HKEY_CLASSES_ROOT\\A\r\n", 2},
      {"REGEDIT4\r\n[HKEY_CLASSES_ROOT\\A]\r\n@=\"unterminated\r\n", 3},
      {"REGEDIT4\r\n[HKEY_CLASSES_ROOT\\A]\r\n@=\"bad \\n escape\"\r\n", 3},
      {"REGEDIT4\r\n[HKEY_CLASSES_ROOT\\A]\r\n\r\n\"n\"=dword:00000001\r\n", 4},
      {"REGEDIT4\r\n[HKEY_CLASSES_ROOT\\A]\r\n@=\"x\" trailing\r\n", 3},
      {"REGEDIT4\r\n[HKEY_CLASSES_ROOT\\A\\\\B]\r\n", 2},
      {"REGEDIT4\r\njunk\r\n", 2},
      {"REGEDIT4\r\n[HKEY_CLASSES_ROOT\\A]\r\n@=\"carriage\rreturn\"\r\n", 3},
      {"REGEDIT4\r\n+ \"A\"\r\n", 2},
      {"DRAVIK REGISTRY 1\r\n-\r\n", 2},
      {"DRAVIK REGISTRY 1\r\n+ \"A\"\r\n-\r\n-\r\n", 4},
      {"DRAVIK REGISTRY 1\r\n+ A\r\n", 2},
      {"DRAVIK REGISTRY 1\r\n+ \"A\\\\B\"\r\n", 2},
      {"DRAVIK REGISTRY 1\r\n+ \"A\" x\r\n", 2},
      {"DRAVIK REGISTRY 1\r\n[HKEY_CLASSES_ROOT\\A]\r\n", 2},
  };
  for (const Case& c : cases) {
    RegistryTree tree;
    ASSERT_NE(tree.Create("Kept"), nullptr);
    std::string error;
    EXPECT_FALSE(tree.FromText(c.text, &error)) << c.text;
    EXPECT_EQ(error.rfind("line " + std::to_string(c.line) + ":", 0), 0u) << c.text << " -> " << error;
    EXPECT_NE(tree.Find("Kept"), nullptr) << "a failed parse leaves the tree as it was";
  }
}

// A chain of `depth` keys under each of `chains` top keys.
RegistryTree DeepTree(int chains, int depth) {
  RegistryTree tree;
  for (int c = 0; c < chains; ++c) {
    std::string path = "chain" + std::to_string(c);
    // Starts at 1 because the "chain" key is itself the first level: a depth of 512 adds 511 "\k"
    // parts.
    for (int d = 1; d < depth; ++d) path += "\\k";
    RegistryKey* leaf = tree.Create(path);
    // An ASSERT returns from the function without a value, which does not compile in one that
    // returns a tree. So the failure is only recorded, and the pointer is tested before use.
    EXPECT_NE(leaf, nullptr);
    if (leaf) leaf->SetValue("", "leaf " + std::to_string(c));
  }
  return tree;
}

TEST(RegistryText, ADeepTreeTakesRoomInProportionToItsKeys) {
  // REGEDIT4 names each key by its whole path: 300 chains 512 deep would
  // take 80 MB there. The nested form names each key once.
  const int chains = 300, depth = 512;
  const RegistryTree tree = DeepTree(chains, depth);
  const std::string text = tree.ToText();
  EXPECT_EQ(text.rfind("DRAVIK REGISTRY 1\r\n", 0), 0u);
  // 300 chains of 512 are 153,600 keys, so the bound is 2,457,600 bytes, or 16 for a key. Opening
  // a key with + "k" and closing it with - takes 10 bytes with line ends, which leaves room for
  // the longer chain names and the leaf values.
  EXPECT_LT(text.size(), 16u * chains * depth);
  RegistryTree back;
  std::string error;
  ASSERT_TRUE(back.FromText(text, &error)) << error;
  EXPECT_EQ(back.ToText(), text);
  std::string leaf = "chain299";
  for (int d = 1; d < depth; ++d) leaf += "\\k";
  ASSERT_NE(back.Find(leaf), nullptr);
  EXPECT_EQ(*back.Find(leaf)->GetValue(""), "leaf 299");

  // No deeper than the registry of Windows allows.
  std::string tooDeep = "DRAVIK REGISTRY 1\r\n";
  for (int d = 0; d <= depth; ++d) tooDeep += "+ \"k\"\r\n";
  EXPECT_FALSE(back.FromText(tooDeep, &error));
  EXPECT_EQ(error, "line 514: keys nested too deeply");

  // A shallow registry stays in REGEDIT4, which Windows imports.
  RegistryTree shallow;
  shallow.Create("CLSID\\{60CC4874-0AD8-11D4-831C-00C04FA149F1}\\InprocServer32")->SetValue("", "/m.so");
  EXPECT_EQ(shallow.ToText().rfind("REGEDIT4\r\n", 0), 0u);
}

TEST(RegistryText, DamagedFilesAreRejectedOrReadConsistently) {
  RegistryTree tree;
  RegistryKey* key = tree.Create("CLSID\\{X}\\InprocServer32");
  key->SetValue("", "C:\\dir\\\"q\".dll");
  key->SetValue("ThreadingModel", "Apartment");
  tree.Create("CLSID\\{X}\\Programmable");
  const std::string text = tree.ToText();
  const char damage[] = {'[', ']', '"', '\\', '=', '@', '-', '\n', ';', 'x'};
  // Replaces one byte at a time with each of the characters that mean something to the parser, and
  // a plain x. Damage may well give a valid file, as when a letter inside Apartment changes, so
  // acceptance is no failure: a refusal must name a line, and an accepted text must survive being
  // written and read.
  for (std::size_t i = 0; i < text.size(); ++i) {
    for (char c : damage) {
      std::string damaged = text;
      damaged[i] = c;
      RegistryTree parsed;
      std::string error;
      if (!parsed.FromText(damaged, &error)) {
        EXPECT_EQ(error.rfind("line ", 0), 0u) << error;
        continue;
      }
      // Whatever was read is written so that it reads back the same.
      RegistryTree again;
      // Compared with the text of the parsed tree, not with the damaged input, since writing puts
      // the accepted text into the standard layout.
      ASSERT_TRUE(again.FromText(parsed.ToText(), &error)) << error << "\n" << parsed.ToText();
      EXPECT_EQ(again.ToText(), parsed.ToText());
    }
  }
}

using RegistryFile = testing::TempRegistry;

TEST_F(RegistryFile, EditsAreSavedOnlyWhenTheySucceed) {
  ASSERT_EQ(platform::EditRegistry([](RegistryTree& t) {
              t.Create("Saved")->SetValue("", "yes");
              return S_OK;
            }),
            S_OK);
  const std::string saved = FileText();
  EXPECT_NE(saved.find("[HKEY_CLASSES_ROOT\\Saved]\r\n@=\"yes\""), std::string::npos) << saved;

  EXPECT_EQ(platform::EditRegistry([](RegistryTree& t) {
              t.Create("Lost");
              return E_ABORT;
            }),
            E_ABORT);
  // The failed edit did change its tree, so an unchanged file shows that the change was dropped,
  // not saved with the failing status.
  EXPECT_EQ(FileText(), saved);

  // A nested edit shares the outer transaction; what it writes is seen there
  // and saved with it.
  ASSERT_EQ(platform::EditRegistry([](RegistryTree& outer) {
              HRESULT hr = platform::EditRegistry([](RegistryTree& inner) {
                inner.Create("Nested");
                return S_OK;
              });
              bool seen = false;
              // A read made inside a transaction sees the edits not yet saved. It must not go to
              // the file, where "Nested" does not exist yet.
              platform::ReadRegistry([&](const RegistryTree& t) { seen = t.Find("Nested") != nullptr; });
              return SUCCEEDED(hr) && seen && outer.Find("Nested") ? S_OK : E_FAIL;
            }),
            S_OK);
  EXPECT_NE(Saved().Find("Nested"), nullptr);
  EXPECT_NE(Saved().Find("saved"), nullptr);

  std::set<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(m_dir))
    left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"registry.reg", "registry.reg.lock"}))
      << "no temporary file may be left behind";
}

TEST_F(RegistryFile, MissingFileReadsEmptyAndParentDirectoriesAreMade) {
  EXPECT_FALSE(Saved().Root().HasSubkeys());
  m_path = (m_dir / "a" / "b" / "registry.reg").string();
  // The library finds the file through the environment, while FileExists uses m_path, so both must
  // change together. The new path stays below m_dir, where TearDown removes it.
  setenv("DRAVIK_REGISTRY", m_path.c_str(), 1);
  ASSERT_EQ(platform::EditRegistry([](RegistryTree& t) { return t.Create("K") ? S_OK : E_FAIL; }),
            S_OK);
  EXPECT_TRUE(FileExists());
}

TEST_F(RegistryFile, ACorruptFileIsReportedWithPathAndLineAndNeverOverwritten) {
  const std::string corrupt = "REGEDIT4\r\n[HKEY_CLASSES_ROOT\\A]\r\n@=\"broken\r\n";
  WriteFile(corrupt);
  bool ran = false;
  EXPECT_EQ(platform::EditRegistry([&](RegistryTree& t) {
              // Shared by the edit and the later read: neither callback may run, because a tree
              // built from a file that failed to parse could otherwise be saved over it.
              ran = true;
              t.Create("B");
              return S_OK;
            }),
            REGDB_E_READREGDB);
  EXPECT_FALSE(ran);
  const std::string message = platform::LastRegistryError();
  EXPECT_NE(message.find(m_path), std::string::npos) << message;
  EXPECT_NE(message.find("line 3"), std::string::npos) << message;
  EXPECT_EQ(FileText(), corrupt);
  EXPECT_EQ(platform::ReadRegistry([&](const RegistryTree&) { ran = true; }), REGDB_E_READREGDB);
  EXPECT_FALSE(ran);
}

TEST_F(RegistryFile, ADeepFileInTheOldFormIsSavedInProportionToItsKeys) {
  // Each of the 300 deepest keys on one REGEDIT4 line of its whole path
  // (316 KB); one edit used to save every ancestor the same way (82 MB).
  const int chains = 300, depth = 512;
  std::string old = "REGEDIT4\r\n\r\n";
  for (int c = 0; c < chains; ++c) {
    old += "[HKEY_CLASSES_ROOT\\chain" + std::to_string(c);
    for (int d = 1; d < depth; ++d) old += "\\k";
    old += "]\r\n@=\"leaf " + std::to_string(c) + "\"\r\n\r\n";
  }
  WriteFile(old);
  // Reading alone leaves the file in its old form; an edit that changes something is needed to
  // have it written again.
  ASSERT_EQ(platform::EditRegistry([](RegistryTree& t) { return t.Create("Added") ? S_OK : E_FAIL; }), S_OK);
  const std::string saved = FileText();
  EXPECT_LT(saved.size(), 16u * chains * depth);
  RegistryTree expected = DeepTree(chains, depth);
  expected.Create("Added");
  EXPECT_EQ(Saved().ToText(), expected.ToText());
}

TEST_F(RegistryFile, AFilePastTheSizeLimitIsRefusedAndKept) {
  // Read: refused before its tree is built, whatever an edit would do.
  std::string big = "REGEDIT4\r\n";
  // The filler is one long comment line, so the text is valid and goes past the limit only by the
  // 10 bytes of the header. The refusal can therefore come only from the size.
  big += std::string(platform::kMaxRegistryFileBytes, ';');
  WriteFile(big);
  bool ran = false;
  EXPECT_EQ(platform::EditRegistry([&](RegistryTree&) {
              ran = true;
              return S_OK;
            }),
            REGDB_E_READREGDB);
  EXPECT_EQ(platform::ReadRegistry([&](const RegistryTree&) { ran = true; }), REGDB_E_READREGDB);
  EXPECT_FALSE(ran);
  const std::string message = platform::LastRegistryError();
  EXPECT_NE(message.find(m_path), std::string::npos) << message;
  EXPECT_NE(message.find("more than a registry file may hold (16 MB); it is left as it is"), std::string::npos)
      << message;
  EXPECT_EQ(FileText().size(), big.size());

  // Written: an edit that would grow the file past the limit is not saved.
  const std::string small = "REGEDIT4\r\n\r\n[HKEY_CLASSES_ROOT\\A]\r\n\r\n";
  WriteFile(small);
  EXPECT_EQ(platform::EditRegistry([](RegistryTree& t) {
              // The value alone is as long as the whole file may be, so the key lines push the
              // text past the limit. SetValue has to accept it: were it refused there, the edit
              // would end with E_FAIL and not with the write error expected below.
              return t.Create("B")->SetValue("", std::string(platform::kMaxRegistryFileBytes, 'x')) ? S_OK : E_FAIL;
            }),
            REGDB_E_WRITEREGDB);
  EXPECT_NE(platform::LastRegistryError().find("would grow past what its file may hold"), std::string::npos)
      << platform::LastRegistryError();
  EXPECT_EQ(FileText(), small);
}

// Each edit reads the file, adds one key and saves the whole text. If two processes could read the
// same text, the later save would drop the other's key, so all 200 keys survive only when the lock
// spans the read and the save.
TEST_F(RegistryFile, ConcurrentProcessesLoseNoKey) {
  constexpr int kProcesses = 4;
  constexpr int kKeysEach = 50;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int failures = 0;
      for (int k = 0; k < kKeysEach; ++k) {
        std::string path = "Stress\\P" + std::to_string(p) + "\\K" + std::to_string(k);
        if (FAILED(platform::EditRegistry([&](RegistryTree& t) { return t.Create(path) ? S_OK : E_FAIL; })))
          ++failures;
      }
      // The exit status carries the result, as a failed expectation in a child would not reach the
      // parent's test run. Leaving by _exit also keeps the child from forking further children and
      // from running TearDown on the shared directory.
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  RegistryTree tree = Saved();
  for (int p = 0; p < kProcesses; ++p)
    for (int k = 0; k < kKeysEach; ++k)
      EXPECT_NE(tree.Find("Stress\\P" + std::to_string(p) + "\\K" + std::to_string(k)), nullptr)
          << p << "/" << k;
}

TEST(RegistryLocation, FollowsTheEnvironment) {
  struct Case {
    const char* registry;
    const char* xdg;
    const char* home;
    const char* expected;
  };
  // The cases go down the order of precedence. An empty DRAVIK_REGISTRY counts as unset, and a
  // relative XDG_DATA_HOME is passed over in favour of HOME.
  const Case cases[] = {
      {"/tmp/r.reg", "/data", "/home/u", "/tmp/r.reg"},
      {nullptr, "/data", "/home/u", "/data/dravik/registry.reg"},
      {"", "/data", "/home/u", "/data/dravik/registry.reg"},
      {nullptr, "relative", "/home/u", "/home/u/.local/share/dravik/registry.reg"},
      {nullptr, nullptr, "/home/u", "/home/u/.local/share/dravik/registry.reg"},
  };
  auto set = [](const char* name, const char* value) {
    value ? setenv(name, value, 1) : unsetenv(name);
  };
  // Restore what the test runner had.
  std::vector<std::pair<const char*, std::optional<std::string>>> saved;
  for (const char* name : {"DRAVIK_REGISTRY", "XDG_DATA_HOME", "HOME"}) {
    const char* value = getenv(name);
    // Copied into a string because the pointer from getenv may no longer be valid once setenv
    // changes the variable. An unset variable is kept apart from an empty one, so that it is unset
    // again at the end.
    saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  for (const Case& c : cases) {
    set("DRAVIK_REGISTRY", c.registry);
    set("XDG_DATA_HOME", c.xdg);
    set("HOME", c.home);
    // The path has to be worked out anew from the environment at each call; a remembered result
    // would repeat the first case's answer. A mismatch does not end the test, so the variables are
    // still restored below.
    EXPECT_EQ(platform::RegistryPath(), c.expected);
  }
  for (const auto& [name, value] : saved) set(name, value ? value->c_str() : nullptr);
}

}  // namespace
}  // namespace dravik
