// Without libFuzzer: replays every file of the directories (or the files)
// given, and with `--generated N` also N generated inputs, so that every test
// run covers the target and every input the corpus keeps.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "fuzz_target.h"

namespace {

void ReplayFile(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  dravik::fuzz::RunOne(data.data(), data.size());
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  long generated = 0;
  long files = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--generated" && i + 1 < argc) {
      generated = std::strtol(argv[++i], nullptr, 10);
      continue;
    }
    std::error_code ec;
    if (fs::is_directory(arg, ec)) {
      // Sorted, so that a failure names the same input on every machine.
      std::vector<fs::path> paths;
      for (const auto& entry : fs::directory_iterator(arg)) {
        if (entry.is_regular_file()) paths.push_back(entry.path());
      }
      std::sort(paths.begin(), paths.end());
      for (const auto& p : paths) ReplayFile(p), ++files;
    } else if (fs::is_regular_file(arg, ec)) {
      ReplayFile(arg), ++files;
    } else {
      // A corpus that went missing would silently replay nothing.
      std::fprintf(stderr, "no such input: %s\n", arg.c_str());
      return 1;
    }
  }
  std::mt19937 rng(20261222);
  std::vector<std::uint8_t> data;
  for (long run = 0; run < generated; ++run) {
    data.resize(16 + rng() % 112);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    dravik::fuzz::RunOne(data.data(), data.size());
  }
  std::printf("%ld corpus inputs and %ld generated inputs ran clean\n", files, generated);
  return 0;
}
