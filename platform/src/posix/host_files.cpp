#include "dravik/platform/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

extern "C" void RemoveAndReraise(int sig) {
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
  std::string pattern = (dir / ("." + t.filename().string() + ".XXXXXX.part")).string();
  std::string buf = pattern;
  const int fd = ::mkstemps(buf.data(), 5);
  if (fd < 0) {
    if (error) *error = "cannot write to " + dir.string() + ": " + ErrnoText(errno);
    return "";
  }
  // mkstemps makes the file private; the finished output should carry the
  // permissions any new file of the user gets.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  ::close(fd);
  return buf;
}

bool RenameFile(const std::string& from, const std::string& to, std::string* error) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    if (error) *error = "cannot write " + to + ": " + ErrnoText(errno);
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

void RemoveOnInterrupt(const std::string& path) {
  std::lock_guard lock(g_slotsMutex);
  if (path.size() >= sizeof g_interruptPaths[0]) return;
  for (int i = 0; i < kSlots; ++i) {
    if (g_armed[i].load()) continue;
    std::memcpy(g_interruptPaths[i], path.c_str(), path.size() + 1);
    g_armed[i].store(true);
    break;
  }
  if (!g_handlersInstalled) {
    g_handlersInstalled = true;
    struct sigaction sa {};
    sa.sa_handler = RemoveAndReraise;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
  }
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

}  // namespace dravik::platform
