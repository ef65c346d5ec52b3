// A host's output files on Windows: a temporary file beside the target,
// moved into place when complete and removed on failure or on Ctrl+C.
#include "dravik/platform/files.h"

#include <io.h>

#include <cstdio>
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

// Runs on the system's console thread; the process ends after it returns.
BOOL WINAPI RemoveOnConsoleEvent(DWORD) {
  std::lock_guard lock(g_interruptMutex);
  for (const std::string& path : InterruptPaths()) DeleteFileW(Wide(path).c_str());
  return FALSE;
}
}  // namespace

std::string CreateTempFileBeside(const std::string& target, std::string* error) {
  const auto slash = target.find_last_of("/\\");
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  for (unsigned n = 0; n < 1000; ++n) {
    const std::string path = dir + "." + name + "." + std::to_string(GetCurrentProcessId()) + "." +
                             std::to_string(n) + ".part";
    const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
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

bool RenameFile(const std::string& from, const std::string& to, std::string* error) {
  if (!MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    if (error) *error = "cannot write " + to + ": " + ErrorText(GetLastError());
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

void RemoveOnInterrupt(const std::string& path) {
  std::lock_guard lock(g_interruptMutex);
  static const bool installed = SetConsoleCtrlHandler(&RemoveOnConsoleEvent, TRUE) != FALSE;
  (void)installed;
  InterruptPaths().push_back(path);
}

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

}  // namespace dravik::platform
