// A fresh directory under the system's temporary one, removed with all it
// holds when the test is done with it.
#pragma once

#include <filesystem>
#include <random>
#include <string>

namespace dravik {

struct TempDir {
  // `prefix` names the test that made the directory, for whoever finds one
  // a crash left behind.
  explicit TempDir(const std::string& prefix) {
    std::random_device rd;
    path = std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string File(const std::string& name) const { return (path / name).string(); }
  std::filesystem::path path;
};

}  // namespace dravik
