// The registry file when the saving process dies: stopped and killed at
// each step of a save, and killed at random moments of saves in a loop.
// Either way the file must hold the old text or the new one, byte for byte,
// the lock must be free again, and the next save must clear what was left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <new>
#include <optional>
#include <random>
#include <set>

#include "dravik/platform/registry.h"
#include "registry_fixture.h"

namespace dravik {
namespace {

using platform::RegistrySaveStep;
using platform::RegistryTree;

// A registry of `keys` class-like entries whose values carry `tag`, large
// enough that a save takes a while.
RegistryTree BigTree(const std::string& tag, int keys) {
  RegistryTree tree;
  tree.Create("State\\" + tag);
  for (int i = 0; i < keys; ++i) {
    const std::string key = "CLSID\\{" + std::to_string(i) + "-" + tag + "}";
    tree.Create(key)->SetValue("", tag + " class " + std::to_string(i));
    auto* server = tree.Create(key + "\\InprocServer32");
    server->SetValue("", "/opt/" + tag + "/lib/server" + std::to_string(i) + ".so");
    server->SetValue("ThreadingModel", "Apartment");
  }
  return tree;
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SaveFaults : public testing::TempRegistry {
 protected:
  std::set<std::string> DirectoryEntries() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir))
      names.insert(entry.path().filename().string());
    return names;
  }
  // The temporary files a save left, with their sizes.
  std::vector<std::uintmax_t> TemporarySizes() const {
    std::vector<std::uintmax_t> sizes;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir))
      if (entry.path().filename().string().rfind("registry.reg.tmp.", 0) == 0)
        sizes.push_back(entry.file_size());
    return sizes;
  }
  // True when no process holds the registry's lock; never waits.
  bool LockFree() const {
    int fd = open((m_path + ".lock").c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free;
  }
  std::string ReadText() const {
    std::string text;
    EXPECT_EQ(platform::ReadRegistry([&](const RegistryTree& t) { text = t.ToText(); }), S_OK);
    return text;
  }
  // Replaces the whole registry with `tree`.
  static HRESULT Save(const RegistryTree& tree) {
    return platform::EditRegistry([&](RegistryTree& t) {
      t = tree;
      return S_OK;
    });
  }
};

RegistrySaveStep g_stopAt;

void StopAtChosenStep(RegistrySaveStep step) {
  if (step == g_stopAt) raise(SIGSTOP);
}

// A child stops itself at one step of a save; the file is inspected while it
// holds the lock there, then the child is killed.
TEST_F(SaveFaults, AProcessKilledAtAnyStepOfASaveLeavesTheOldOrTheNewFile) {
  const RegistryTree oldTree = BigTree("old", 300);
  const RegistryTree newTree = BigTree("new", 200);
  const std::string oldText = oldTree.ToText();
  const std::string newText = newTree.ToText();
  struct Case {
    RegistrySaveStep step;
    bool replaced;                      // the file already holds the new text
    std::optional<std::size_t> tempSize;  // the temporary file then, if any
  };
  const Case cases[] = {
      {RegistrySaveStep::TempOpened, false, 0},
      {RegistrySaveStep::TempPartWritten, false, newText.size() / 2},
      {RegistrySaveStep::TempWritten, false, newText.size()},
      {RegistrySaveStep::TempSynced, false, newText.size()},
      {RegistrySaveStep::Renamed, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("step " + std::to_string(static_cast<int>(c.step)));
    ASSERT_EQ(Save(oldTree), S_OK);
    ASSERT_EQ(FileText(), oldText);
    g_stopAt = c.step;
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      platform::SetRegistrySaveHook(StopAtChosenStep);
      _exit(SUCCEEDED(Save(newTree)) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status)) << "the child ended before the step: " << status;

    const std::string& expected = c.replaced ? newText : oldText;
    EXPECT_EQ(FileText(), expected);
    EXPECT_EQ(ReadText(), expected) << "a reader needs no lock";
    EXPECT_FALSE(LockFree()) << "the save holds the lock";
    const auto temps = TemporarySizes();
    if (c.tempSize) {
      ASSERT_EQ(temps.size(), 1u);
      EXPECT_EQ(temps[0], *c.tempSize);
    } else {
      EXPECT_TRUE(temps.empty());
    }

    kill(pid, SIGKILL);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(FileText(), expected);
    EXPECT_TRUE(LockFree()) << "a dead process keeps no lock";
    EXPECT_EQ(TemporarySizes().size(), c.tempSize ? 1u : 0u);

    // The next save works and clears what the dead one left.
    ASSERT_EQ(platform::EditRegistry([](RegistryTree& t) { return t.Create("After") ? S_OK : E_FAIL; }),
              S_OK);
    EXPECT_NE(FileText().find("[HKEY_CLASSES_ROOT\\After]"), std::string::npos);
    EXPECT_EQ(DirectoryEntries(), (std::set<std::string>{"registry.reg", "registry.reg.lock"}));
  }
}

// Only this registry's own temporary files go: another file's, or a name
// that only looks like one, stay.
TEST_F(SaveFaults, StaleTemporariesOfThisRegistryAloneAreRemoved) {
  const std::set<std::string> kept = {"other.reg.tmp.12.0", "registry.reg.tmp.notes",
                                      "registry.reg.tmp.12.", "registry.reg.tmp.x.1",
                                      "registry.reg.bak"};
  ASSERT_EQ(platform::EditRegistry([](RegistryTree& t) { return t.Create("K") ? S_OK : E_FAIL; }), S_OK);
  const std::set<std::string> stale = {"registry.reg.tmp.12.0", "registry.reg.tmp.99999.7"};
  for (const auto& set : {kept, stale})
    for (const auto& name : set) std::ofstream(m_dir / name) << "REGEDIT4\r\n[HKEY_CLASSES_ROOT\\Torn";
  // A transaction that changes nothing saves nothing and so removes nothing.
  ASSERT_EQ(platform::EditRegistry([](RegistryTree&) { return S_OK; }), S_OK);
  EXPECT_EQ(DirectoryEntries().count("registry.reg.tmp.12.0"), 1u);

  ASSERT_EQ(platform::EditRegistry([](RegistryTree& t) { return t.Create("L") ? S_OK : E_FAIL; }), S_OK);
  std::set<std::string> expected = kept;
  expected.insert({"registry.reg", "registry.reg.lock"});
  EXPECT_EQ(DirectoryEntries(), expected);
}

// A file system that takes no more bytes (the file size limit stands in
// for a full disk, and binds root too): the save fails, is reported with the
// path, and leaves the old file and no temporary one.
TEST_F(SaveFaults, ASaveThatCannotBeWrittenKeepsTheOldFile) {
  const RegistryTree oldTree = BigTree("old", 20);
  const RegistryTree newTree = BigTree("new", 200);
  ASSERT_EQ(Save(oldTree), S_OK);
  const std::string oldText = FileText();
  for (rlim_t limit : {rlim_t{0}, rlim_t{oldText.size()}}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      signal(SIGXFSZ, SIG_IGN);
      const rlimit fsize{limit, limit};
      if (setrlimit(RLIMIT_FSIZE, &fsize) != 0) _exit(3);
      if (Save(newTree) != REGDB_E_WRITEREGDB) _exit(1);
      const std::string message = platform::LastRegistryError();
      _exit(message.find(m_path) != std::string::npos && message.find("large") != std::string::npos ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(FileText(), oldText);
    EXPECT_EQ(DirectoryEntries(), (std::set<std::string>{"registry.reg", "registry.reg.lock"}));
  }
}

// A registry path that cannot hold the file is reported with the path, by a
// transaction and by a reader, and what is there is left as it was.
TEST_F(SaveFaults, UnusablePathsAreReportedAndLeftAlone) {
  namespace fs = std::filesystem;
  const std::string kept = "REGEDIT4\r\n\r\n[HKEY_CLASSES_ROOT\\Kept]\r\n\r\n";
  struct Case {
    const char* what;
    std::function<std::string()> setUp;  // makes the fault; gives the registry path
    HRESULT edit;
    HRESULT read;
    const char* message;
    std::function<bool()> leftAlone;
  };
  const fs::path dir = m_dir;
  const Case cases[] = {
      {"the registry is a directory",
       [&] {
         fs::create_directory(dir / "a.reg");
         return (dir / "a.reg").string();
       },
       REGDB_E_READREGDB, REGDB_E_READREGDB, "cannot read",
       [&] { return fs::is_directory(dir / "a.reg") && fs::is_empty(dir / "a.reg"); }},
      {"its lock is a directory",
       [&] {
         fs::create_directory(dir / "b.reg.lock");
         std::ofstream(dir / "b.reg", std::ios::binary) << kept;
         return (dir / "b.reg").string();
       },
       REGDB_E_WRITEREGDB, S_OK, "cannot lock",
       [&] { return Contents((dir / "b.reg").string()) == kept; }},
      {"its directory is a file",
       [&] {
         std::ofstream(dir / "c", std::ios::binary) << kept;
         return (dir / "c" / "registry.reg").string();
       },
       REGDB_E_WRITEREGDB, REGDB_E_READREGDB, "cannot",
       [&] { return fs::is_regular_file(dir / "c") && Contents((dir / "c").string()) == kept; }},
      {"it is a link to itself",
       [&] {
         fs::create_symlink("d.reg", dir / "d.reg");
         return (dir / "d.reg").string();
       },
       REGDB_E_READREGDB, REGDB_E_READREGDB, "cannot read",
       [&] { return fs::is_symlink(dir / "d.reg") && fs::read_symlink(dir / "d.reg") == "d.reg"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = c.setUp();
    setenv("DRAVIK_REGISTRY", path.c_str(), 1);
    bool ran = false;
    EXPECT_EQ(platform::EditRegistry([&](RegistryTree& t) {
                ran = true;
                return t.Create("New") ? S_OK : E_FAIL;
              }),
              c.edit);
    EXPECT_FALSE(ran);
    const std::string message = platform::LastRegistryError();
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_EQ(platform::ReadRegistry([](const RegistryTree&) {}), c.read);
    EXPECT_TRUE(c.leftAlone());
  }
}

// A link to a registry not made yet stays a link: the first save makes the
// file it names, and its directory.
TEST_F(SaveFaults, ALinkToAFileNotMadeYetStaysALink) {
  namespace fs = std::filesystem;
  fs::create_symlink("shared/dravik/registry.reg", m_path);
  ASSERT_EQ(platform::EditRegistry([](RegistryTree& t) { return t.Create("Linked") ? S_OK : E_FAIL; }), S_OK);
  EXPECT_TRUE(fs::is_symlink(m_path));
  const fs::path target = m_dir / "shared" / "dravik" / "registry.reg";
  EXPECT_NE(Contents(target.string()).find("[HKEY_CLASSES_ROOT\\Linked]"), std::string::npos);
  EXPECT_NE(Saved().Find("Linked"), nullptr);
}

// Several edits joined in one transaction save together; one of them that
// fails, by status or by running out of memory, is taken back alone.
TEST_F(SaveFaults, AFailedNestedEditIsTakenBackAndTheRestSaved) {
  ASSERT_EQ(platform::EditRegistry([](RegistryTree& t) { return t.Create("Before") ? S_OK : E_FAIL; }), S_OK);
  struct Case {
    const char* what;
    std::function<HRESULT(RegistryTree&)> failing;
    HRESULT expected;
  };
  const Case cases[] = {
      {"status",
       [](RegistryTree& t) {
         t.Create("Lost");
         t.Delete("Before");
         return E_ABORT;
       },
       E_ABORT},
      {"out of memory",
       [](RegistryTree& t) -> HRESULT {
         t.Create("Lost");
         t.Delete("Before");
         throw std::bad_alloc();
       },
       E_OUTOFMEMORY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HRESULT nested = S_OK;
    bool keptByOuter = false;
    ASSERT_EQ(platform::EditRegistry([&](RegistryTree& t) {
                t.Create("First");
                nested = platform::EditRegistry(c.failing);
                keptByOuter = t.Find("First") && t.Find("Before") && !t.Find("Lost");
                t.Create("Last");
                return S_OK;
              }),
              S_OK);
    EXPECT_EQ(nested, c.expected);
    EXPECT_TRUE(keptByOuter);
    const RegistryTree saved = Saved();
    for (const char* key : {"Before", "First", "Last"}) EXPECT_NE(saved.Find(key), nullptr) << key;
    EXPECT_EQ(saved.Find("Lost"), nullptr);
  }
}

// Children save two large registries in turn without end and are killed
// after random delays; after every kill the file is one of the two, whole.
TEST_F(SaveFaults, RandomKillsDuringSavesLeaveAWholeFile) {
  constexpr int kKills = 200;
  const RegistryTree a = BigTree("a", 300);
  const RegistryTree b = BigTree("b", 250);
  const std::string aText = a.ToText();
  const std::string bText = b.ToText();
  ASSERT_EQ(Save(a), S_OK);

  std::mt19937 rng(20261222);
  // Up to about two saves of the larger registry, so that kills land in
  // every part of a save and between saves.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Save(b), S_OK);
  ASSERT_EQ(Save(a), S_OK);
  const auto perSave = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - start) / 2;
  // Capped, so that a slow disk does not make the test slow.
  std::uniform_int_distribution<long> delay(0, std::min<long>(2 * perSave.count() + 200, 20000));

  int tornSaves = 0;  // kills that left a temporary file behind
  int sawA = 0, sawB = 0;
  for (int i = 0; i < kKills; ++i) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      while (true) {
        const HRESULT hr = platform::EditRegistry([&](RegistryTree& t) {
          t = t.Find("State\\a") ? b : a;
          return S_OK;
        });
        if (FAILED(hr)) _exit(1);
      }
    }
    const timespec pause{0, delay(rng) * 1000};
    nanosleep(&pause, nullptr);
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "a child failed to save, status " << status;
    const std::string text = FileText();
    ASSERT_TRUE(text == aText || text == bText) << "kill " << i << " left " << text.size() << " bytes";
    (text == aText ? sawA : sawB)++;
    if (!TemporarySizes().empty()) ++tornSaves;
    ASSERT_TRUE(LockFree()) << "kill " << i;
  }
  ASSERT_EQ(platform::EditRegistry([](RegistryTree& t) { return t.Create("End") ? S_OK : E_FAIL; }), S_OK);
  EXPECT_EQ(DirectoryEntries(), (std::set<std::string>{"registry.reg", "registry.reg.lock"}));
  std::printf("%d kills, %lld us a save of %zu bytes: %d left a temporary file, the file held the "
              "first registry %d times, the second %d\n",
              kKills, static_cast<long long>(perSave.count()), aText.size(), tornSaves, sawA, sawB);
}

}  // namespace
}  // namespace dravik
