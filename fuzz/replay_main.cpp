// Without libFuzzer: replays every file of the directories (or the files)
// given, in name order so that a failure names the same input on every
// machine. With `--mutations N` each file is also replayed with N fixed
// series of edits (the text targets), and with `--generated N` N generated
// inputs follow, so that every test run covers the target and every input
// the corpus keeps.
//
//   <name>_fuzz_replay [--mutations N] [--generated N] PATH...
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

namespace fs = std::filesystem;

int Run(const std::string& input) {
  return dravik::fuzz::RunOne(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

// A corpus that went missing would silently replay nothing.
void Collect(const fs::path& path, std::vector<fs::path>* files) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(path)) entries.push_back(entry.path());
    std::sort(entries.begin(), entries.end());
    for (const auto& entry : entries) Collect(entry, files);
  } else if (fs::is_regular_file(path, ec)) {
    files->push_back(path);
  } else {
    std::fprintf(stderr, "no such input: %s\n", path.c_str());
    std::exit(1);
  }
}

// Byte edits that keep most of a text's structure: the kind of damage a
// parser meets in files.
std::string Mutate(const std::string& seed, std::mt19937& rng) {
  std::string text = seed;
  const int edits = 1 + static_cast<int>(rng() % 8);
  for (int e = 0; e < edits && !text.empty(); ++e) {
    const std::size_t at = rng() % text.size();
    switch (rng() % 5) {
      case 0: text[at] = static_cast<char>(rng()); break;
      case 1: text.erase(at, 1 + rng() % 16); break;
      case 2: text.insert(at, 1, "{}'\"\\=%\n\r\0-[]@;"[rng() % 15]); break;
      case 3: text.insert(at, text.substr(rng() % text.size(), rng() % 32)); break;
      case 4: text.resize(at); break;
    }
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  long generated = 0;
  int mutations = 0;
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--generated" && i + 1 < argc) {
      generated = std::strtol(argv[++i], nullptr, 10);
    } else if (arg == "--mutations" && i + 1 < argc) {
      mutations = std::atoi(argv[++i]);
    } else {
      Collect(arg, &files);
    }
  }
  std::mt19937 editRng(1222);
  long edited = 0;
  for (const auto& path : files) {
    std::ifstream f(path, std::ios::binary);
    const std::string seed((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    Run(seed);
    for (int round = 0; round < mutations && !seed.empty(); ++round, ++edited)
      Run(Mutate(seed, editRng));
  }
  std::mt19937 rng(20261222);
  std::string data;
  for (long run = 0; run < generated; ++run) {
    data.resize(16 + rng() % 112);
    for (auto& b : data) b = static_cast<char>(rng());
    Run(data);
  }
  std::printf("%zu corpus inputs, %ld edits of them and %ld generated inputs ran clean\n",
              files.size(), edited, generated);
  return 0;
}
