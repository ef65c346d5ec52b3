// Without libFuzzer: runs a fuzz target over its corpus (files, or
// directories of files), and over a fixed series of edits of each file, so
// that every finding kept in the corpus replays in the ordinary and the
// sanitizer test runs.
//
//   <target>_replay [--mutations N] PATH...
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "fuzz_target.h"


namespace {

bool ReadFile(const std::string& path, std::string* bytes) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  bytes->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

// Files of a directory in name order, so that runs are repeatable.
void CollectFiles(const std::string& path, std::vector<std::string>* files) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::exit(2);
  }
  if (!S_ISDIR(st.st_mode)) {
    files->push_back(path);
    return;
  }
  std::vector<std::string> names;
  if (DIR* dir = opendir(path.c_str())) {
    while (const dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  for (const auto& name : names) CollectFiles(path + "/" + name, files);
}

int Run(const std::string& input) {
  return dravik::fuzz::RunOne(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

}  // namespace

int main(int argc, char** argv) {
  int mutations = 0;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--mutations" && i + 1 < argc) {
      mutations = std::atoi(argv[++i]);
      continue;
    }
    CollectFiles(arg, &files);
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: %s [--mutations N] CORPUS_FILE_OR_DIR...\n", argv[0]);
    return 2;
  }
  std::mt19937 rng(1222);
  long runs = 0;
  for (const auto& path : files) {
    std::string seed;
    if (!ReadFile(path, &seed)) {
      std::fprintf(stderr, "cannot read %s\n", path.c_str());
      return 2;
    }
    Run(seed);
    ++runs;
    for (int round = 0; round < mutations && !seed.empty(); ++round) {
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
      Run(text);
      ++runs;
    }
  }
  std::printf("%ld inputs from %zu corpus files ran clean\n", runs, files.size());
  return 0;
}
