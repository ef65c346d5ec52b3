// A host's output files on Windows: a temporary file beside the target,
// moved into place when complete and removed on failure or on Ctrl+C.
#include "dravik/platform/files.h"

#include <io.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace dravik::platform {

namespace {
std::wstring Wide(const std::string& text) { return Utf8ToWide(text); }

std::string ErrorText(DWORD code) {
  char text[32];
  std::snprintf(text, sizeof text, "system error %lu", static_cast<unsigned long>(code));
  return text;
}

std::mutex g_interruptMutex;
std::vector<std::string>& InterruptPaths() {
  static auto* paths = new std::vector<std::string>();
  return *paths;
}

// A run holds one byte locked far past any data its file will have: the
// system's byte-range locks are mandatory, and writing the file must never
// meet it.
constexpr DWORD kLockOffsetLow = 0xFFFFFFF0, kLockOffsetHigh = 0x7FFFFFFF;

bool LockTempFile(HANDLE file, DWORD flags) {
  OVERLAPPED at{};
  at.Offset = kLockOffsetLow;
  at.OffsetHigh = kLockOffsetHigh;
  return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | flags, 0, 1, 0, &at) != FALSE;
}

// The open, locked handle of each temporary file this process writes. It
// shares reading, writing and deleting, so the writer can open the file by
// name and the finished file can be moved into place while it is held.
std::mutex g_heldMutex;
std::map<std::string, HANDLE>& HeldTempFiles() {
  static auto* held = new std::map<std::string, HANDLE>();
  return *held;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The directory part of `target` (with its separator) and its file name.
void SplitPath(const std::string& target, std::string* dir, std::string* name) {
  const auto slash = target.find_last_of("/\\");
  *dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  *name = slash == std::string::npos ? target : target.substr(slash + 1);
}

bool AllDigits(const std::string& text, std::size_t from, std::size_t to) {
  if (from >= to) return false;
  for (std::size_t i = from; i < to; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

// NAME as it stands in the temporary's name: cut short, at a whole UTF-8
// character, so that the name with its 21 more characters (".", ".PID",
// ".N", ".part") stays within the 255 a name may have.
std::string TempStem(const std::string& name) {
  constexpr std::size_t kRoom = 255 - 21;
  if (name.size() <= kRoom) return name;
  std::size_t cut = kRoom;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut);
}

// The names CreateTempFileBeside makes for `name`: ".STEM.PID.N.part".
bool IsTempNameOf(const std::string& entry, const std::string& stem) {
  const std::string prefix = "." + stem + ".", suffix = ".part";
  if (entry.size() <= prefix.size() + suffix.size()) return false;
  if (entry.compare(0, prefix.size(), prefix) != 0) return false;
  if (entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
  const std::size_t end = entry.size() - suffix.size();
  const std::size_t dot = entry.find('.', prefix.size());
  return dot < end && AllDigits(entry, prefix.size(), dot) && AllDigits(entry, dot + 1, end);
}

// Runs on the system's console thread; the process ends after it returns.
std::atomic<bool> g_finishFirst{false};
std::atomic<int> g_interrupts{0};

BOOL WINAPI RemoveOnConsoleEvent(DWORD event) {
  // With FinishOnFirstInterrupt, the first Ctrl+C is only noted.
  if (event == CTRL_C_EVENT && g_finishFirst.load() && g_interrupts.fetch_add(1) == 0) return TRUE;
  std::lock_guard lock(g_interruptMutex);
  for (const std::string& path : InterruptPaths()) DeleteFileW(Wide(path).c_str());
  return FALSE;
}
}  // namespace

std::string CreateTempFileBeside(const std::string& target, std::string* error) {
  std::string dir, name;
  SplitPath(target, &dir, &name);
  for (unsigned n = 0; n < 1000; ++n) {
    const std::string path = dir + "." + TempStem(name) + "." + std::to_string(GetCurrentProcessId()) + "." +
                             std::to_string(n) + ".part";
    const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, kShareAll, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      // Another run's clean-up may have marked the file for deletion between
      // its creation and the lock: then another name is taken. A volume
      // without locks leaves it unlocked, and no clean-up can take it.
      FILE_STANDARD_INFO info{};
      if (LockTempFile(file, 0) &&
          GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof info) &&
          info.DeletePending) {
        CloseHandle(file);
        continue;
      }
      std::lock_guard lock(g_heldMutex);
      HeldTempFiles()[path] = file;
      return path;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) {
      if (error) *error = "cannot write to " + (dir.empty() ? std::string(".") : dir) + ": " + ErrorText(GetLastError());
      return "";
    }
  }
  if (error) *error = "cannot write to " + (dir.empty() ? std::string(".") : dir) + ": no free temporary name";
  return "";
}

void ReleaseTempFile(const std::string& path) {
  std::lock_guard lock(g_heldMutex);
  auto it = HeldTempFiles().find(path);
  if (it == HeldTempFiles().end()) return;
  CloseHandle(it->second);
  HeldTempFiles().erase(it);
}

int RemoveStaleTempFiles(const std::string& target) {
  std::string dir, name;
  SplitPath(target, &dir, &name);
  if (name.empty()) return 0;
  WIN32_FIND_DATAW found;
  const std::string stem = TempStem(name);
  const HANDLE search = FindFirstFileW(Wide(dir + "." + stem + ".*.part").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  int removed = 0;
  do {
    const std::string entry = WideToUtf8(found.cFileName);
    if (!IsTempNameOf(entry, stem) || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    const HANDLE file = CreateFileW(Wide(dir + entry).c_str(), GENERIC_READ | DELETE, kShareAll,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) continue;
    // Marked for deletion through the handle that holds the lock, so it is
    // the file nobody held; a run that made it just now and has yet to
    // lock it sees the mark and takes another name.
    FILE_DISPOSITION_INFO dispose{};
    dispose.DeleteFile = TRUE;
    if (LockTempFile(file, LOCKFILE_FAIL_IMMEDIATELY) &&
        SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof dispose))
      ++removed;
    CloseHandle(file);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return removed;
}

bool IdentifyFile(const std::string& path, FileIdentity* identity) {
  const HANDLE file = CreateFileW(Wide(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = GetFileInformationByHandle(file, &info) != FALSE;
  CloseHandle(file);
  if (!ok) return false;
  identity->volume = info.dwVolumeSerialNumber;
  identity->index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  identity->folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return true;
}

// Links are rare on Windows volumes and need rights to make; a path is
// written as it is.
std::string FollowLinks(const std::string& path) { return path; }

bool RenameFile(const std::string& from, const std::string& to, std::string* error, bool replace) {
  if (!MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0)) {
    const DWORD e = GetLastError();
    if (error)
      *error = e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS ? to + " exists"
                                                                   : "cannot write " + to + ": " + ErrorText(e);
    return false;
  }
  return true;
}

bool RemoveFile(const std::string& path) {
  return DeleteFileW(Wide(path).c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

bool FileExists(const std::string& path) {
  return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool MakeDirectories(const std::string& path, std::string* error) {
  std::string sofar;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/' || path[i] == '\\') {
      if (!sofar.empty() && sofar.back() != ':' && !FileExists(sofar) &&
          !CreateDirectoryW(Wide(sofar).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        if (error) *error = "cannot create " + path + ": " + ErrorText(GetLastError());
        return false;
      }
    }
    if (i < path.size()) sofar += path[i];
  }
  return true;
}

void InstallConsoleHandler() {
  static const bool installed = SetConsoleCtrlHandler(&RemoveOnConsoleEvent, TRUE) != FALSE;
  (void)installed;
}

void RemoveOnInterrupt(const std::string& path) {
  std::lock_guard lock(g_interruptMutex);
  InstallConsoleHandler();
  InterruptPaths().push_back(path);
}

void FinishOnFirstInterrupt() {
  std::lock_guard lock(g_interruptMutex);
  g_finishFirst.store(true);
  InstallConsoleHandler();
}

bool InterruptRequested() { return g_interrupts.load() > 0; }

void ClearRemoveOnInterrupt(const std::string& path) {
  std::lock_guard lock(g_interruptMutex);
  std::erase(InterruptPaths(), path);
}

bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

int StderrColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info))
    return info.srWindow.Right - info.srWindow.Left + 1;
  return 80;
}

std::uint64_t PhysicalMemoryBytes() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return 0;
  return status.ullTotalPhys;
}

}  // namespace dravik::platform
