// The registry file: the key tree in REGEDIT4 text, edited in transactions
// that hold an advisory lock on a file beside it.
#include "dravik/platform/registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace dravik::platform {

namespace {

thread_local std::string t_lastError;
thread_local RegistryTree* t_transaction = nullptr;
std::atomic<RegistrySaveHook> g_saveHook{nullptr};

void SaveStep(RegistrySaveStep step) {
  if (RegistrySaveHook hook = g_saveHook.load()) hook(step);
}

std::string HomeDirectory() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

std::string ParentDirectory(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool MakeDirectories(const std::string& dir) {
  struct stat st{};
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  std::string parent = ParentDirectory(dir);
  if (parent != dir && !MakeDirectories(parent)) return false;
  // Per-user data directories are private, as the base directory rules ask.
  return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

// The file a transaction replaces; a link is followed so that it stays one,
// also a link to a file not made yet, which the first save then makes.
std::string ResolvedPath() {
  std::string path = RegistryPath();
  constexpr int kMaxLinks = 40;  // as the system's own limit on a path
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    if (char* real = realpath(path.c_str(), nullptr)) {
      path = real;
      std::free(real);
      return path;
    }
    char target[4096];
    ssize_t n = readlink(path.c_str(), target, sizeof target);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) return path;
    std::string next(target, static_cast<std::size_t>(n));
    path = next.front() == '/' ? next : ParentDirectory(path) + "/" + next;
  }
  return path;
}

std::string Megabytes(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

HRESULT LoadFile(const std::string& path, RegistryTree* tree, std::string* bytes) {
  bytes->clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) {
      *tree = RegistryTree();
      return S_OK;
    }
    t_lastError = "cannot read " + path + ": " + std::strerror(errno);
    return REGDB_E_READREGDB;
  }
  // Checked before reading: the tree of a file takes several times its size.
  struct stat st{};
  if (fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) > kMaxRegistryFileBytes) {
    t_lastError = path + " is " + std::to_string(st.st_size) + " bytes, more than a registry file may hold (" +
                  Megabytes(kMaxRegistryFileBytes) + "); it is left as it is";
    close(fd);
    return REGDB_E_READREGDB;
  }
  char buffer[65536];
  while (true) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      t_lastError = "cannot read " + path + ": " + std::strerror(errno);
      close(fd);
      return REGDB_E_READREGDB;
    }
    if (n == 0) break;
    bytes->append(buffer, static_cast<std::size_t>(n));
    if (bytes->size() > kMaxRegistryFileBytes) {  // it grew while read
      t_lastError = path + " holds more than a registry file may (" + Megabytes(kMaxRegistryFileBytes) +
                    "); it is left as it is";
      close(fd);
      return REGDB_E_READREGDB;
    }
  }
  close(fd);
  std::string reason;
  RegistryTree parsed;
  if (!parsed.FromText(*bytes, &reason)) {
    t_lastError = path + ": " + reason;
    return REGDB_E_READREGDB;
  }
  *tree = std::move(parsed);
  return S_OK;
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string BaseName(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

constexpr std::string_view kTempInfix = ".tmp.";

// "<process>.<n>", the tail SaveFile gives its temporary files.
bool TempSuffix(std::string_view s) {
  std::size_t dot = s.find('.');
  auto digits = [](std::string_view d) {
    return !d.empty() && d.find_first_not_of("0123456789") == std::string_view::npos;
  };
  return dot != std::string_view::npos && digits(s.substr(0, dot)) && digits(s.substr(dot + 1));
}

// Only a save holding the lock writes a temporary file, so under the lock
// every one there is left from a process that died before its rename.
void RemoveStaleTemporaries(const std::string& path) {
  DIR* dir = opendir(ParentDirectory(path).c_str());
  if (!dir) return;
  const std::string prefix = BaseName(path) + std::string(kTempInfix);
  while (const dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix &&
        TempSuffix(name.substr(prefix.size())))
      unlinkat(dirfd(dir), entry->d_name, 0);
  }
  closedir(dir);
}

HRESULT SaveFile(const std::string& path, const std::string& text) {
  static std::atomic<unsigned> counter{0};
  RemoveStaleTemporaries(path);
  std::string temp =
      path + std::string(kTempInfix) + std::to_string(getpid()) + "." + std::to_string(counter++);
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    t_lastError = "cannot write " + temp + ": " + std::strerror(errno);
    return REGDB_E_WRITEREGDB;
  }
  SaveStep(RegistrySaveStep::TempOpened);
  // Keep the access rights a person gave the file.
  struct stat st{};
  if (stat(path.c_str(), &st) == 0) fchmod(fd, st.st_mode & 07777);
  const std::string_view all = text;
  bool ok = WriteAll(fd, all.substr(0, all.size() / 2));
  if (ok) SaveStep(RegistrySaveStep::TempPartWritten);
  ok = ok && WriteAll(fd, all.substr(all.size() / 2));
  if (ok) SaveStep(RegistrySaveStep::TempWritten);
  // Flushed before the rename, so that a crash of the system cannot put an
  // empty or partly written file in place of the old one.
  ok = ok && fsync(fd) == 0;
  int savedErrno = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    savedErrno = errno;
  }
  if (ok) SaveStep(RegistrySaveStep::TempSynced);
  if (ok && rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    savedErrno = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    t_lastError = "cannot write " + path + ": " + std::strerror(savedErrno);
    return REGDB_E_WRITEREGDB;
  }
  SaveStep(RegistrySaveStep::Renamed);
  // The rename is done; flushing the directory only makes it outlast a
  // crash of the system, so a failure here changes nothing for the caller.
  int dirFd = open(ParentDirectory(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return S_OK;
}

// Holds the advisory lock on "<registry>.lock" for its lifetime.
class FileLock {
 public:
  explicit FileLock(const std::string& path) {
    m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd < 0) {
      m_error = errno;
      return;
    }
    while (flock(m_fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        m_error = errno;
        close(m_fd);
        m_fd = -1;
        return;
      }
    }
  }
  ~FileLock() {
    if (m_fd >= 0) close(m_fd);  // closing drops the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool Held() const { return m_fd >= 0; }
  int Error() const { return m_error; }

 private:
  int m_fd = -1;
  int m_error = 0;
};

// Makes nested calls on this thread see the open transaction.
class TransactionScope {
 public:
  explicit TransactionScope(RegistryTree* tree) { t_transaction = tree; }
  ~TransactionScope() { t_transaction = nullptr; }
};

}  // namespace

std::string RegistryPath() {
  if (const char* path = std::getenv("DRAVIK_REGISTRY"); path && *path) return path;
  // The base directory rules ignore a relative XDG_DATA_HOME.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/')
    return std::string(data) + "/dravik/registry.reg";
  return HomeDirectory() + "/.local/share/dravik/registry.reg";
}

HRESULT EditRegistry(const std::function<HRESULT(RegistryTree&)>& edit) {
  if (t_transaction) {
    // A failed nested edit is taken back as a failed outer one is not saved.
    try {
      RegistryTree before = *t_transaction;
      HRESULT hr;
      try {
        hr = edit(*t_transaction);
      } catch (...) {
        *t_transaction = std::move(before);
        throw;
      }
      if (FAILED(hr)) *t_transaction = std::move(before);
      return hr;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }
  try {
    std::string path = ResolvedPath();
    if (!MakeDirectories(ParentDirectory(path))) {
      t_lastError = "cannot create the directory of " + path + ": " + std::strerror(errno);
      return REGDB_E_WRITEREGDB;
    }
    FileLock lock(path + ".lock");
    if (!lock.Held()) {
      t_lastError = "cannot lock " + path + ".lock: " + std::strerror(lock.Error());
      return REGDB_E_WRITEREGDB;
    }
    RegistryTree tree;
    std::string before;
    HRESULT hr = LoadFile(path, &tree, &before);
    if (FAILED(hr)) return hr;
    {
      TransactionScope scope(&tree);
      hr = edit(tree);
    }
    if (FAILED(hr)) return hr;
    std::string after = tree.ToText();
    if (after == before) return hr;
    if (after.size() > kMaxRegistryFileBytes) {
      t_lastError = "the registry would grow past what its file may hold (" + Megabytes(kMaxRegistryFileBytes) +
                    "); " + path + " is left as it is";
      return REGDB_E_WRITEREGDB;
    }
    HRESULT saved = SaveFile(path, after);
    return FAILED(saved) ? saved : hr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT ReadRegistry(const std::function<void(const RegistryTree&)>& read) {
  if (t_transaction) {
    read(*t_transaction);
    return S_OK;
  }
  try {
    // Saves replace the file in one rename, so a reader needs no lock.
    RegistryTree tree;
    std::string bytes;
    HRESULT hr = LoadFile(ResolvedPath(), &tree, &bytes);
    if (FAILED(hr)) return hr;
    read(tree);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT ReadRegistrySubkeys(std::string_view path, std::vector<RegistrySubkey>* subkeys) {
  subkeys->clear();
  return ReadRegistry([&](const RegistryTree& tree) {
    const RegistryKey* key = tree.Find(path);
    if (!key) return;
    for (const std::string& name : key->SubkeyNames()) {
      const std::string* value = key->Subkey(name)->GetValue("");
      subkeys->push_back({name, value ? *value : std::string()});
    }
  });
}

std::string LastRegistryError() { return t_lastError; }

void SetRegistrySaveHook(RegistrySaveHook hook) { g_saveHook.store(hook); }

}  // namespace dravik::platform
