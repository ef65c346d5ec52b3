#include "dravik/platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

namespace dravik::platform {

namespace {

std::string ErrnoText(int err) { return std::strerror(err); }

// The signal handler may only read plain memory: the paths live in fixed
// buffers, each published by its flag.
constexpr int kSlots = 8;
char g_interruptPaths[kSlots][4096];
std::atomic<bool> g_armed[kSlots];
std::mutex g_slotsMutex;
bool g_handlersInstalled = false;

// The open, locked descriptor of each temporary file this process writes.
// flock locks belong to the open file, so the writer opening and closing the
// same path by name leaves them in place (a POSIX record lock would go with
// the first close).
std::mutex g_heldMutex;
std::map<std::string, int>& HeldTempFiles() {
  static auto* held = new std::map<std::string, int>();
  return *held;
}

bool SameInode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `path` still names the file open as `fd`.
bool PathNames(const std::string& path, int fd) {
  struct stat byPath, byFd;
  return ::fstat(fd, &byFd) == 0 && ::lstat(path.c_str(), &byPath) == 0 && SameInode(byPath, byFd);
}

// The name mkstemps makes for `target`: ".NAME.XXXXXX.part".
constexpr std::size_t kRandomChars = 6;
constexpr std::size_t kTempExtra = 1 + 1 + kRandomChars + 5;  // ".", ".", XXXXXX, ".part"

// NAME as it stands in the temporary's name: cut short, at a whole UTF-8
// character, where the name would pass the file system's longest.
std::string TempStem(const std::string& dir, const std::string& name) {
  long longest = ::pathconf(dir.c_str(), _PC_NAME_MAX);
  if (longest <= 0) longest = 255;
  const std::size_t room = static_cast<std::size_t>(longest) > kTempExtra + 1
                               ? static_cast<std::size_t>(longest) - kTempExtra
                               : 1;
  if (name.size() <= room) return name;
  std::size_t cut = room;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut);
}

bool IsTempNameOf(const std::string& entry, const std::string& stem) {
  const std::string prefix = "." + stem + ".", suffix = ".part";
  if (entry.size() != prefix.size() + kRandomChars + suffix.size()) return false;
  if (entry.compare(0, prefix.size(), prefix) != 0) return false;
  if (entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
  for (std::size_t i = prefix.size(); i < prefix.size() + kRandomChars; ++i) {
    const unsigned char c = static_cast<unsigned char>(entry[i]);
    if (!std::isalnum(c)) return false;
  }
  return true;
}

// With FinishOnFirstInterrupt, the first SIGINT is only noted: the run
// finishes what it has. Lock-free, as a signal handler needs.
std::atomic<bool> g_finishFirst{false};
std::atomic<int> g_interrupts{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

extern "C" void RemoveAndReraise(int sig) {
  if (sig == SIGINT && g_finishFirst.load() && g_interrupts.fetch_add(1) == 0) return;
  for (int i = 0; i < kSlots; ++i)
    if (g_armed[i].load()) ::unlink(g_interruptPaths[i]);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

std::string CreateTempFileBeside(const std::string& target, std::string* error) {
  const std::filesystem::path t(target);
  std::filesystem::path dir = t.parent_path();
  if (dir.empty()) dir = ".";
  const std::string stem = TempStem(dir.string(), t.filename().string());
  std::string name(1, '.');
  name.append(stem).append(".XXXXXX.part");
  const std::string pattern = (dir / name).string();
  // The permissions of the file it will replace.
  struct stat replaced;
  const bool replacing = ::stat(target.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string buf = pattern;
    const int fd = ::mkstemps(buf.data(), 5);
    if (fd < 0) {
      if (error) *error = "cannot write to " + dir.string() + ": " + ErrnoText(errno);
      return "";
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    // A file system without flock leaves the file unlocked; the clean-up
    // cannot lock it either and so leaves it alone.
    int locked;
    do {
      locked = ::flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    // Another run's clean-up may have removed the file between its creation
    // and the lock: then it is no longer ours, and another name is taken.
    if (locked == 0 && !PathNames(buf, fd)) {
      ::close(fd);
      continue;
    }
    // mkstemps makes the file private; the finished output should carry the
    // permissions of the file it replaces, or those any new file of the
    // user gets.
    if (replacing) {
      ::fchmod(fd, replaced.st_mode & 07777);
    } else {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      ::fchmod(fd, 0666 & ~mask);
    }
    std::lock_guard lock(g_heldMutex);
    HeldTempFiles()[buf] = fd;
    return buf;
  }
  if (error) *error = "cannot write to " + dir.string() + ": its temporary files keep vanishing";
  return "";
}

void ReleaseTempFile(const std::string& path) {
  std::lock_guard lock(g_heldMutex);
  auto it = HeldTempFiles().find(path);
  if (it == HeldTempFiles().end()) return;
  ::close(it->second);
  HeldTempFiles().erase(it);
}

int RemoveStaleTempFiles(const std::string& target) {
  const std::filesystem::path t(target);
  std::filesystem::path dir = t.parent_path();
  if (dir.empty()) dir = ".";
  const std::string name = t.filename().string();
  if (name.empty()) return 0;
  const std::string stem = TempStem(dir.string(), name);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return 0;
  int removed = 0;
  while (const dirent* e = ::readdir(d)) {
    if (!IsTempNameOf(e->d_name, stem)) continue;
    const std::string path = (dir / e->d_name).string();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    // Only a file nobody holds, and only while the name is still that file
    // (a clean-up running beside this one may have removed it already).
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        PathNames(path, fd) && ::unlink(path.c_str()) == 0)
      ++removed;
    ::close(fd);
  }
  ::closedir(d);
  return removed;
}

bool IdentifyFile(const std::string& path, FileIdentity* identity) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  identity->volume = static_cast<std::uint64_t>(st.st_dev);
  identity->index = static_cast<std::uint64_t>(st.st_ino);
  identity->folder = S_ISDIR(st.st_mode);
  return true;
}

std::string FollowLinks(const std::string& path) {
  std::string at = path;
  // As the system does: a chain longer than 40 links is a loop.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    std::string to(4096, '\0');
    const ssize_t n = ::readlink(at.c_str(), to.data(), to.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= to.size()) return at;
    to.resize(static_cast<std::size_t>(n));
    if (to[0] != '/') {
      const std::size_t slash = at.find_last_of('/');
      if (slash != std::string::npos) to = at.substr(0, slash + 1) + to;
    }
    at = to;
  }
  return path;
}

bool RenameFile(const std::string& from, const std::string& to, std::string* error, bool replace) {
  int r = replace ? ::rename(from.c_str(), to.c_str())
                  : ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  if (r != 0 && !replace && (errno == EINVAL || errno == ENOSYS)) {
    // File systems without the flag: a new link fails as well when the
    // name is taken, and is as much one step.
    r = ::link(from.c_str(), to.c_str());
    if (r == 0) ::unlink(from.c_str());
  }
  if (r != 0) {
    if (error) *error = errno == EEXIST ? to + " exists" : "cannot write " + to + ": " + ErrnoText(errno);
    return false;
  }
  return true;
}

bool RemoveFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool MakeDirectories(const std::string& path, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) {
    if (error) *error = "cannot create " + path + ": " + ec.message();
    return false;
  }
  return true;
}

namespace {
// Called with g_slotsMutex held.
void InstallHandlers() {
  if (g_handlersInstalled) return;
  g_handlersInstalled = true;
  struct sigaction sa {};
  sa.sa_handler = RemoveAndReraise;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}
}  // namespace

void FinishOnFirstInterrupt() {
  std::lock_guard lock(g_slotsMutex);
  g_finishFirst.store(true);
  InstallHandlers();
}

bool InterruptRequested() { return g_interrupts.load() > 0; }

void RemoveOnInterrupt(const std::string& path) {
  std::lock_guard lock(g_slotsMutex);
  if (path.size() >= sizeof g_interruptPaths[0]) return;
  for (int i = 0; i < kSlots; ++i) {
    if (g_armed[i].load()) continue;
    std::memcpy(g_interruptPaths[i], path.c_str(), path.size() + 1);
    g_armed[i].store(true);
    break;
  }
  InstallHandlers();
}

void ClearRemoveOnInterrupt(const std::string& path) {
  std::lock_guard lock(g_slotsMutex);
  for (int i = 0; i < kSlots; ++i) {
    if (g_armed[i].load() && path == g_interruptPaths[i]) g_armed[i].store(false);
  }
}

bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

int StderrColumns() {
  struct winsize ws {};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

std::uint64_t PhysicalMemoryBytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long size = ::sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || size <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size);
}

}  // namespace dravik::platform
