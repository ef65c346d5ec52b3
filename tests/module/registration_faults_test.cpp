// Registration against a damaged registry file, and registration and removal
// from several processes at once.
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <set>

#include "dravik/platform/registrar.h"
#include "module_fixture.h"

namespace dravik::testing {
namespace {

using platform::RegistryKey;
using platform::RegistryTree;

std::string ReadAll(const std::filesystem::path& path) { return ReadFile(path); }

// A new file each time: the file system flushes a file that is truncated
// and written again, which would make the thousands of cuts slow.
void WriteAll(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::remove(path);
  std::ofstream(path, std::ios::binary) << text;
}

// Every key and value of `part` is in `whole` with the same data.
bool IsPartOf(const RegistryKey& part, const RegistryKey* whole, std::string* where) {
  if (!whole) return false;
  for (const auto& name : part.ValueNames()) {
    const std::string* data = whole->GetValue(name);
    if (!data || *data != *part.GetValue(name)) {
      *where = part.Name() + " value " + name;
      return false;
    }
  }
  for (const auto& name : part.SubkeyNames()) {
    if (!IsPartOf(*part.Subkey(name), whole->Subkey(name), where)) {
      if (where->empty()) *where = name;
      return false;
    }
  }
  return true;
}

class DamagedRegistry : public ModuleTest {
 protected:
  // The registry as the module's registration writes it.
  std::string RegisteredText() {
    EXPECT_EQ(m_module.registerServer(), S_OK);
    const std::string text = RegistryText();
    std::filesystem::remove(m_registry);
    return text;
  }

  // A file that cannot be parsed is reported with its path and line by every
  // way in (or only by a transaction, when not `allWays`), and is still there
  // byte for byte afterwards.
  void ExpectReportedAndKept(const std::string& text, int line, bool allWays = true) {
    WriteAll(m_registry, text);
    const std::string where = m_registry.string() + ": line " + std::to_string(line) + ":";
    bool ran = false;
    EXPECT_EQ(platform::EditRegistry([&](RegistryTree& t) {
                ran = true;
                return t.Create("Probe") ? S_OK : E_FAIL;
              }),
              REGDB_E_READREGDB);
    EXPECT_FALSE(ran);
    EXPECT_EQ(platform::LastRegistryError().rfind(where, 0), 0u) << platform::LastRegistryError();
    if (!allWays) {
      EXPECT_TRUE(ReadAll(m_registry) == text) << "the damaged file was changed";
      return;
    }
    EXPECT_EQ(platform::ReadRegistry([&](const RegistryTree&) { ran = true; }), REGDB_E_READREGDB);
    EXPECT_FALSE(ran);
    EXPECT_EQ(m_module.registerServer(), REGDB_E_READREGDB);
    EXPECT_EQ(platform::LastRegistryError().rfind(where, 0), 0u) << platform::LastRegistryError();
    EXPECT_EQ(m_module.unregisterServer(), REGDB_E_READREGDB);
    EXPECT_TRUE(ReadAll(m_registry) == text) << "the damaged file was changed";
  }
};

// A file cut anywhere is either a shorter registry (cut where a line's
// text ends: nothing tells it from a file that was written so) or is
// reported at the line that was cut, and kept.
TEST_F(DamagedRegistry, ATruncatedFileIsReadAsAShorterOneOrReportedAtTheCutLine) {
  const std::string full = RegisteredText();
  RegistryTree whole;
  std::string error;
  ASSERT_TRUE(whole.FromText(full, &error)) << error;
  // The offsets around every line end (the last character, before and after
  // the CR, after the LF, the next line's first character), where a cut line
  // may still look whole, and every ninth one elsewhere, so that each kind
  // of line is cut at each of its parts.
  std::set<std::size_t> cuts;
  for (std::size_t i = 0; i < full.size(); ++i) {
    if (i % 9 == 0) cuts.insert(i);
    if (full[i] == '\n' && i >= 2) cuts.insert({i - 2, i - 1, i, i + 1, i + 2});
  }
  int shorter = 0;
  int reported = 0;
  for (std::size_t cut : cuts) {
    if (cut >= full.size()) continue;
    SCOPED_TRACE("cut at " + std::to_string(cut));
    const std::string text = full.substr(0, cut);
    std::size_t end = cut;
    if (end > 0 && full[end - 1] == '\r') --end;
    const bool atLineEnd = end == 0 || full[end - 1] == '\n' || full.compare(end, 2, "\r\n") == 0;
    if (!atLineEnd) {
      const int line = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
      // Every way in on a sample; they share the load that reports.
      ExpectReportedAndKept(text, line, reported++ % 16 == 0);
      if (::testing::Test::HasFailure()) return;
      continue;
    }
    ++shorter;
    WriteAll(m_registry, text);
    RegistryTree read = SavedRegistry();
    std::string where;
    EXPECT_TRUE(IsPartOf(read.Root(), &whole.Root(), &where)) << where;
    // A registration on what is left restores the whole file; only a sample,
    // as each one is a full registration.
    if (shorter % 150 == 1) {
      EXPECT_EQ(m_module.registerServer(), S_OK);
      EXPECT_TRUE(RegistryText() == full);
    }
  }
  std::printf("%zu cuts of a %zu-byte file: %d reported, %d read as shorter files\n", cuts.size(),
              full.size(), reported, shorter);
}

TEST_F(DamagedRegistry, ACorruptFileIsReportedWithPathAndLineAndKept) {
  const std::string full = RegisteredText();
  // The registered file as lines without their CRLF.
  std::vector<std::string> lines;
  for (std::size_t pos = 0; pos < full.size();) {
    std::size_t end = full.find("\r\n", pos);
    lines.push_back(full.substr(pos, end - pos));
    pos = end + 2;
  }
  auto joined = [](const std::vector<std::string>& ls) {
    std::string text;
    for (const auto& l : ls) text += l + "\r\n";
    return text;
  };
  // Line numbers (1-based) of the first key line, and of a default value
  // and a named value.
  auto find = [&](auto pred) {
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (pred(lines[i])) return static_cast<int>(i + 1);
    return 0;
  };
  const int keyLine = find([](const std::string& l) { return l.rfind("[", 0) == 0; });
  const int defaultLine = find([](const std::string& l) { return l.rfind("@=\"", 0) == 0; });
  const int namedLine = find([](const std::string& l) { return l.rfind("\"ThreadingModel\"", 0) == 0; });
  ASSERT_GT(keyLine, 0);
  ASSERT_GT(defaultLine, 0);
  ASSERT_GT(namedLine, 0);
  const int lastLine = static_cast<int>(lines.size());

  auto replaced = [&](int line, const std::string& with) {
    auto ls = lines;
    ls[line - 1] = with;
    return joined(ls);
  };
  auto inserted = [&](int before, const std::string& line) {
    auto ls = lines;
    ls.insert(ls.begin() + (before - 1), line);
    return joined(ls);
  };
  std::mt19937 rng(7);
  std::string garbage;
  for (int i = 0; i < 4096; ++i) garbage.push_back(static_cast<char>(rng()));
  garbage[0] = '\x9C';  // not a line any parse could take
  std::string garbageLine = garbage;
  std::replace(garbageLine.begin(), garbageLine.end(), '\n', ' ');
  const std::string& defaultText = lines[defaultLine - 1];
  std::string crOnly = full;
  for (std::size_t p = 0; (p = crOnly.find("\r\n", p)) != std::string::npos;) crOnly.erase(p + 1, 1);
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("Windows Registry Editor Version 5.00\r\n")) utf16 += std::string{c, '\0'};

  struct Case {
    const char* what;
    std::string text;
    int line;
  };
  const Case cases[] = {
      {"no header", replaced(1, ""), keyLine},
      {"another header", replaced(1, "REGEDIT5"), 1},
      {"a later format, in UTF-16", utf16 + full.substr(10), 1},
      {"a value before any key", inserted(keyLine, "@=\"loose\""), keyLine},
      {"an unterminated string", replaced(defaultLine, defaultText.substr(0, defaultText.size() - 1)),
       defaultLine},
      {"an unterminated name", replaced(namedLine, "\"ThreadingModel=\"Apartment"), namedLine},
      {"a bad escape", replaced(defaultLine, "@=\"C:\\dravik\""), defaultLine},
      {"a hex value", inserted(defaultLine + 1, "\"Data\"=hex:01,02,zz"), defaultLine + 1},
      {"a dword value", inserted(defaultLine + 1, "\"Count\"=dword:0000001g"), defaultLine + 1},
      {"a value without =", inserted(defaultLine + 1, "\"Name\" \"x\""), defaultLine + 1},
      {"text after a value", replaced(defaultLine, defaultText + " x"), defaultLine},
      {"a NUL inside a value", replaced(defaultLine, std::string("@=\"a\0b\"", 7)), defaultLine},
      {"a NUL inside a key name",
       replaced(keyLine, std::string("[HKEY_CLASSES_ROOT\\CL\0SID]", 26)), keyLine},
      {"a line of NULs", inserted(lastLine, std::string(8, '\0')), lastLine},
      {"CR-only line ends", crOnly, 1},
      {"a carriage return inside a value", replaced(defaultLine, "@=\"a\rb\""), defaultLine},
      {"a key without ]", replaced(keyLine, lines[keyLine - 1].substr(0, lines[keyLine - 1].size() - 1)),
       keyLine},
      {"a key outside the classes root", inserted(keyLine, "[HKEY_LOCAL_MACHINE\\Software]"), keyLine},
      {"an empty key name", inserted(keyLine, "[HKEY_CLASSES_ROOT\\CLSID\\\\X]"), keyLine},
      {"an overlong key name", inserted(keyLine, "[HKEY_CLASSES_ROOT\\" + std::string(100000, 'k') + "]"),
       keyLine},
      {"an overlong line of text", inserted(lastLine, std::string(100000, 'x')), lastLine},
      {"binary garbage in a line", inserted(defaultLine, garbageLine), defaultLine},
      {"binary garbage after the header", "REGEDIT4\r\n" + garbage, 2},
      {"binary garbage only", garbage, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectReportedAndKept(c.text, c.line);
  }
}

// With a file system that takes no more bytes (the file size limit stands in
// for a full disk), neither registration nor removal can be saved: both
// report it and the file stays as it was.
TEST_F(DamagedRegistry, RegistrationAndRemovalThatCannotBeSavedReportIt) {
  ASSERT_EQ(m_module.registerServer(), S_OK);
  const std::string registered = RegistryText();
  ASSERT_EQ(m_module.unregisterServer(), S_OK);
  const std::string removed = RegistryText();
  struct Case {
    const char* what;
    const std::string& before;
    ServerFn call;
  };
  const Case cases[] = {
      {"registration", removed, m_module.registerServer},
      {"removal", registered, m_module.unregisterServer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteAll(m_registry, c.before);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      signal(SIGXFSZ, SIG_IGN);
      const rlimit fsize{64, 64};
      if (setrlimit(RLIMIT_FSIZE, &fsize) != 0) _exit(3);
      if (c.call() != REGDB_E_WRITEREGDB) _exit(1);
      _exit(platform::LastRegistryError().find(m_registry.string()) != std::string::npos ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_TRUE(RegistryText() == c.before);
    for (const auto& entry : std::filesystem::directory_iterator(m_dir))
      EXPECT_EQ(entry.path().filename().string().find(".tmp."), std::string::npos) << entry.path();
  }
}

// The type library's part of the registration is taken back whole when one
// of its keys cannot be created, while the classes before it stay: the
// transaction of the whole registration saves what the steps left.
TEST_F(DamagedRegistry, ATypeLibraryKeyThatCannotBeCreatedTakesBackOnlyTheLibrary) {
  auto registerFailingAt = [&](int n) {
    std::filesystem::remove(m_registry);
    platform::SetRegistryKeyCreationFailure(n);
    const HRESULT hr = m_module.registerServer();
    platform::SetRegistryKeyCreationFailure(0);
    return hr;
  };
  // The key openings fail in the classes' scripts first, then in the
  // library's part, then none is left to fail.
  auto firstAfter = [&](int low, int high, auto reached) {
    while (low < high) {
      const int mid = (low + high) / 2;
      if (reached(registerFailingAt(mid)))
        high = mid;
      else
        low = mid + 1;
    }
    return low;
  };
  const int firstLibrary = firstAfter(1, 4000, [](HRESULT hr) { return hr != DISP_E_EXCEPTION; });
  const int firstNone = firstAfter(firstLibrary, 4000, [](HRESULT hr) { return hr == S_OK; });
  ASSERT_LT(firstLibrary, firstNone);
  ASSERT_EQ(registerFailingAt(firstNone), S_OK);
  const RegistryTree whole = SavedRegistry();
  const std::string libraryKey = "TypeLib\\" + GuidKey(LIBID_DRAVIKLib);
  const std::string interfaceKey = "Interface\\" + GuidKey(IID_IVideoWipe);
  ASSERT_NE(whole.Find(libraryKey), nullptr);
  for (int n : {firstLibrary, (firstLibrary + firstNone) / 2, firstNone - 1}) {
    SCOPED_TRACE("failing key opening " + std::to_string(n));
    EXPECT_EQ(registerFailingAt(n), TYPE_E_REGISTRYACCESS);
    const RegistryTree tree = SavedRegistry();
    EXPECT_EQ(tree.Find(libraryKey), nullptr);
    EXPECT_EQ(tree.Find(interfaceKey), nullptr);
    const RegistryKey* server = tree.Find("CLSID\\" + GuidKey(CLSID_DRVideoEffectPlugin) + "\\InprocServer32");
    EXPECT_TRUE(server && server->GetValue("")) << "the last class stays registered";
  }
}

// A host killed at a random moment while it registers and removes the
// module leaves one whole state, never a part of a registration.
TEST_F(DamagedRegistry, AHostKilledDuringRegistrationLeavesAWholeState) {
  constexpr int kKills = 60;
  auto timed = [](ServerFn call) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(call(), S_OK);
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  };
  const auto registering = timed(m_module.registerServer);
  const std::string registered = RegistryText();
  const auto removing = timed(m_module.unregisterServer);
  const std::string removed = RegistryText();
  // Kills within the first two calls; the hosts start with either call, so
  // that both are cut short whatever the speed of the build.
  const long perCall = std::max(registering.count(), removing.count());
  std::mt19937 rng(5);
  std::uniform_int_distribution<long> delay(0, std::min<long>(2 * perCall + 200, 100000));
  int sawRegistered = 0;
  for (int i = 0; i < kKills; ++i) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (bool reg = i % 2 == 0;; reg = !reg)
        if ((reg ? m_module.registerServer() : m_module.unregisterServer()) != S_OK) _exit(1);
    }
    const timespec pause{0, delay(rng) * 1000};
    nanosleep(&pause, nullptr);
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the host failed, status " << status;
    const std::string text = RegistryText();
    ASSERT_TRUE(text == registered || text == removed) << "kill " << i << ":\n" << text;
    sawRegistered += text == registered;
  }
  std::printf("%d kills, %lld us a registration, %lld us a removal: registered %d times, removed %d\n",
              kKills, static_cast<long long>(registering.count()),
              static_cast<long long>(removing.count()), sawRegistered, kKills - sawRegistered);
}

// ---- Several processes ----------------------------------------------------

enum Op : int { kRegister, kUnregister };

struct OpRecord {
  std::int64_t start;  // monotonic clock, nanoseconds
  std::int64_t end;
  int op;
  HRESULT hr;
};

constexpr int kModuleProcesses = 8;
constexpr int kOpsEach = 16;
constexpr int kServerProcesses = 2;
constexpr int kServersEach = 8;

// What the processes share: their records and the observer's findings.
struct Shared {
  std::atomic<int> ready;
  std::atomic<bool> go;
  std::atomic<bool> stop;
  OpRecord ops[kModuleProcesses][kOpsEach];
  HRESULT serverResults[kServerProcesses][kServersEach * 2];
  std::atomic<long> observed;
  std::atomic<long> mixed;  // reads that were neither whole state
  std::atomic<long> halfServers;
  std::atomic<long> readFailures;
};

std::int64_t Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

// A class of the test server under an identifier of its own.
std::string ServerClsid(int process, int n) {
  char text[64];
  std::snprintf(text, sizeof text, "{5E1F0A11-4C2B-4D0E-9A61-2F0B7C13%02X%02X}", process, n);
  return text;
}
std::string ServerProgId(int process, int n) {
  return "DravikTest.Server" + std::to_string(process) + "x" + std::to_string(n);
}
std::string ServerScript(int process, int n) {
  const std::string clsid = ServerClsid(process, n);
  const std::string progId = ServerProgId(process, n);
  return "HKCR\n{\n  " + progId + " = s 'Test server'\n  {\n    CLSID = s '" + clsid +
         "'\n  }\n  NoRemove CLSID\n  {\n    ForceRemove " + clsid +
         " = s 'Test server'\n    {\n      InprocServer32 = s '%MODULE%'\n      {\n"
         "        val ThreadingModel = s 'Apartment'\n      }\n    }\n  }\n}\n";
}

// 0 when the server's keys are all absent, 2 when all present, 1 otherwise.
int ServerState(const RegistryTree& tree, int process, int n) {
  const RegistryKey* prog = tree.Find(ServerProgId(process, n) + "\\CLSID");
  const RegistryKey* server = tree.Find("CLSID\\" + ServerClsid(process, n) + "\\InprocServer32");
  const std::string* path = server ? server->GetValue("") : nullptr;
  const std::string* model = server ? server->GetValue("ThreadingModel") : nullptr;
  const bool whole = prog && path && *path == DRAVIK_TEST_SERVER_PATH && model && *model == "Apartment";
  const bool none = !tree.Find(ServerProgId(process, n)) && !tree.Find("CLSID\\" + ServerClsid(process, n));
  return whole ? 2 : none ? 0 : 1;
}

// The tree without any test server's keys.
std::string WithoutServers(RegistryTree tree) {
  for (int p = 0; p < kServerProcesses; ++p)
    for (int n = 0; n < kServersEach; ++n) {
      tree.Delete(ServerProgId(p, n));
      tree.Delete("CLSID\\" + ServerClsid(p, n));
    }
  return tree.ToText();
}

class ConcurrentRegistration : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    void* memory = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    m_shared = new (memory) Shared{};
  }
  void TearDown() override {
    if (m_shared) munmap(m_shared, sizeof(Shared));
    ModuleTest::TearDown();
  }
  void WaitForGo() {
    m_shared->ready.fetch_add(1);
    while (!m_shared->go.load()) sched_yield();
  }

  Shared* m_shared = nullptr;
};

// Each registration and removal is one transaction: the file only ever holds
// the registered or the removed state, the last one to finish wins, and the
// servers that other processes register at the same time are all kept.
TEST_F(ConcurrentRegistration, EveryOperationIsWholeAndTheLastOneWins) {
  // The two states, and that each operation gives its state from either.
  ASSERT_EQ(m_module.registerServer(), S_OK);
  const std::string registered = RegistryText();
  ASSERT_EQ(m_module.unregisterServer(), S_OK);
  const std::string removed = RegistryText();
  ASSERT_EQ(m_module.unregisterServer(), S_OK);
  ASSERT_EQ(RegistryText(), removed);
  ASSERT_EQ(m_module.registerServer(), S_OK);
  ASSERT_EQ(RegistryText(), registered);
  ASSERT_EQ(m_module.registerServer(), S_OK);
  ASSERT_EQ(RegistryText(), registered);
  ASSERT_EQ(m_module.unregisterServer(), S_OK);
  ASSERT_EQ(RegistryText(), removed);

  std::vector<pid_t> children;
  auto spawn = [&](auto body) {
    pid_t pid = fork();
    if (pid == 0) {
      body();
      _exit(0);
    }
    ASSERT_GT(pid, 0);
    children.push_back(pid);
  };
  for (int p = 0; p < kModuleProcesses; ++p) {
    spawn([&, p] {
      // A host's own loading of the module.
      LoadedModule module;
      std::string error;
      if (!module.Load(DRAVIK_MODULE_PATH, &error)) _exit(2);
      std::mt19937 rng(1000 + p);
      WaitForGo();
      for (int k = 0; k < kOpsEach; ++k) {
        OpRecord& r = m_shared->ops[p][k];
        r.op = rng() % 2 ? kRegister : kUnregister;
        r.start = Now();
        r.hr = r.op == kRegister ? module.registerServer() : module.unregisterServer();
        r.end = Now();
      }
      module.Free();
    });
  }
  for (int p = 0; p < kServerProcesses; ++p) {
    spawn([&, p] {
      WaitForGo();
      // Every server in, then every odd one out again.
      const std::vector<std::pair<std::string, std::string>> module = {{"MODULE", DRAVIK_TEST_SERVER_PATH}};
      for (int n = 0; n < kServersEach; ++n)
        m_shared->serverResults[p][n] = platform::RunRegistrarScript(ServerScript(p, n), true, module);
      for (int n = 1; n < kServersEach; n += 2)
        m_shared->serverResults[p][kServersEach + n] =
            platform::RunRegistrarScript(ServerScript(p, n), false, module);
    });
  }
  spawn([&] {
    // An observer reading the file as a host looking for effects would.
    WaitForGo();
    do {
      RegistryTree tree;
      if (FAILED(platform::ReadRegistry([&](const RegistryTree& t) { tree = t; }))) {
        m_shared->readFailures.fetch_add(1);
        continue;
      }
      const std::string text = WithoutServers(tree);
      if (text != registered && text != removed) m_shared->mixed.fetch_add(1);
      for (int p = 0; p < kServerProcesses; ++p)
        for (int n = 0; n < kServersEach; ++n)
          if (ServerState(tree, p, n) == 1) m_shared->halfServers.fetch_add(1);
      m_shared->observed.fetch_add(1);
    } while (!m_shared->stop.load());
  });
  const int workers = kModuleProcesses + kServerProcesses + 1;
  while (m_shared->ready.load() < workers) {
    int status = 0;
    // A child that died before it was ready would leave the others waiting.
    for (pid_t pid : children) ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "a child ended early";
    sched_yield();
  }
  const auto started = std::chrono::steady_clock::now();
  m_shared->go.store(true);
  for (std::size_t i = 0; i + 1 < children.size(); ++i) {
    int status = 0;
    ASSERT_EQ(waitpid(children[i], &status, 0), children[i]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << i << " status " << status;
  }
  m_shared->stop.store(true);
  int status = 0;
  ASSERT_EQ(waitpid(children.back(), &status, 0), children.back());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);

  for (int p = 0; p < kModuleProcesses; ++p)
    for (int k = 0; k < kOpsEach; ++k) EXPECT_EQ(m_shared->ops[p][k].hr, S_OK) << p << "/" << k;
  for (int p = 0; p < kServerProcesses; ++p)
    for (int n = 0; n < kServersEach * 2; ++n)
      if (n < kServersEach || n % 2 == 1) {
        EXPECT_EQ(m_shared->serverResults[p][n], S_OK) << p << "/" << n;
      }

  // The operation that saved last started before the last start of all and
  // ended after it, so the final state is one of those operations'.
  std::int64_t lastStart = 0;
  for (const auto& row : m_shared->ops)
    for (const OpRecord& r : row) lastStart = std::max(lastStart, r.start);
  std::set<int> finalCandidates;
  for (const auto& row : m_shared->ops)
    for (const OpRecord& r : row)
      if (r.end >= lastStart) finalCandidates.insert(r.op);

  const RegistryTree tree = SavedRegistry();
  const std::string text = WithoutServers(tree);
  ASSERT_TRUE(text == registered || text == removed) << text;
  EXPECT_EQ(finalCandidates.count(text == registered ? kRegister : kUnregister), 1u)
      << "the file holds the state of an operation that did not finish last";
  for (int p = 0; p < kServerProcesses; ++p)
    for (int n = 0; n < kServersEach; ++n)
      EXPECT_EQ(ServerState(tree, p, n), n % 2 ? 0 : 2) << ServerProgId(p, n);
  EXPECT_EQ(m_shared->mixed.load(), 0) << "of " << m_shared->observed.load() << " reads";
  EXPECT_EQ(m_shared->halfServers.load(), 0);
  EXPECT_EQ(m_shared->readFailures.load(), 0);
  EXPECT_GT(m_shared->observed.load(), 0);
  std::printf("%d processes, %d operations, %ld reads by the observer, %lld ms; registered file %zu bytes\n",
              workers, kModuleProcesses * kOpsEach + kServerProcesses * (kServersEach + kServersEach / 2),
              m_shared->observed.load(), static_cast<long long>(took.count()), registered.size());
}

}  // namespace
}  // namespace dravik::testing
