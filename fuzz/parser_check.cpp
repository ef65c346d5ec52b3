/*
 * Gives fuzz targets a registry file of their own and whole-file access to set it up and inspect
 * it. The first ScratchRegistry call makes the directory and registers its removal at exit; later
 * calls reuse it through g_scratch. Failing to make the directory or write a file aborts through
 * Fail.
 */
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "parser_check.h"

namespace dravik::fuzz {

namespace {
std::string g_scratch;

void RemoveScratch() {
  if (g_scratch.empty()) return;
  if (DIR* dir = opendir(g_scratch.c_str())) {
    while (const dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") unlink((g_scratch + "/" + name).c_str());
    }
    closedir(dir);
  }
  // rmdir takes only an empty directory, hence the unlinking first.
  rmdir(g_scratch.c_str());
}
}  // namespace

std::string ScratchRegistry() {
  if (g_scratch.empty()) {
    std::string base = "/tmp";
    struct stat st{};
    if (stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && access("/dev/shm", W_OK) == 0)
      base = "/dev/shm";
    else if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp)
      base = tmp;
    std::string pattern = base + "/dravik-fuzz-XXXXXX";
    // mkdtemp replaces the six X's in place, so pattern holds the created name afterwards.
    if (!mkdtemp(pattern.data())) Fail("cannot make a scratch directory", pattern);
    // The registry follows links to the file it replaces; name it as it will.
    char* real = realpath(pattern.c_str(), nullptr);
    g_scratch = real ? real : pattern;
    std::free(real);
    std::atexit(RemoveScratch);
  }
  const std::string path = g_scratch + "/registry.reg";
  // The 1 overwrites an inherited value, keeping the user's own registry out of the runs.
  setenv("DRAVIK_REGISTRY", path.c_str(), 1);
  return path;
}

std::string ReadWholeFile(const std::string& path, bool* exists) {
  std::string bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (exists) *exists = f != nullptr;
  if (!f) return bytes;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  std::fclose(f);
  return bytes;
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) Fail("cannot write the scratch file", path);
  // Empty bytes still leave a zero-length file, since "wb" has already truncated it.
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
    Fail("cannot write the scratch file", path);
  std::fclose(f);
}

}  // namespace dravik::fuzz
