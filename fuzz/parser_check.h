// Shared by the parser and dialog fuzz targets: a failed property names
// itself and aborts, so libFuzzer keeps the input and the replay test fails.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace dravik::fuzz {

[[noreturn]] inline void Fail(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "fuzz property failed: %s%s%s\n", what, detail.empty() ? "" : ": ",
               detail.c_str());
  std::abort();
}

inline void Require(bool ok, const char* what, const std::string& detail = {}) {
  if (!ok) Fail(what, detail);
}

// Points DRAVIK_REGISTRY at a file in a private scratch directory, removed
// at exit: in memory where the system offers it (every save syncs the file),
// else under the temporary directory. Returns the file's path.
std::string ScratchRegistry();

// A missing file reads as empty, with *exists false.
std::string ReadWholeFile(const std::string& path, bool* exists = nullptr);
void WriteWholeFile(const std::string& path, const std::string& bytes);

}  // namespace dravik::fuzz
