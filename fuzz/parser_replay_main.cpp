// Without libFuzzer: mutates the real inputs of each parser (a registry
// file, the registration scripts, the type-library description) with a
// fixed series of edits and runs the parser target on every result.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "parser_fuzz.h"

namespace {
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

const char kRegistrySeed[] =
    "REGEDIT4\r\n\r\n[HKEY_CLASSES_ROOT\\CLSID\\{60CC4874-0AD8-11D4-831C-00C04FA149F1}]\r\n"
    "@=\"VideoCrossFade Class\"\r\n\r\n"
    "[HKEY_CLASSES_ROOT\\CLSID\\{60CC4874-0AD8-11D4-831C-00C04FA149F1}\\InprocServer32]\r\n"
    "@=\"C:\\\\it's \\\"here\\\"\\\\dravik.dll\"\r\n\"ThreadingModel\"=\"Apartment\"\r\n";
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: parser_fuzz_replay SCRATCH_REGISTRY SEED_FILE...\n");
    return 2;
  }
  setenv("DRAVIK_REGISTRY", argv[1], 1);
  std::vector<std::pair<std::uint8_t, std::string>> seeds = {{0, kRegistrySeed}};
  for (int i = 2; i < argc; ++i) {
    const std::string path = argv[i];
    const bool idl = path.size() > 4 && path.compare(path.size() - 4, 4, ".idl") == 0;
    seeds.emplace_back(idl ? 1 : 2, ReadFile(path));
  }
  std::mt19937 rng(1222);
  int runs = 0;
  for (const auto& [parser, seed] : seeds) {
    const int rounds = parser == 2 ? 300 : 3000;  // scripts touch the file system
    for (int round = 0; round < rounds; ++round) {
      std::string text = seed;
      const int edits = 1 + static_cast<int>(rng() % 8);
      for (int e = 0; e < edits && !text.empty(); ++e) {
        const std::size_t at = rng() % text.size();
        switch (rng() % 4) {
          case 0: text[at] = static_cast<char>(rng()); break;
          case 1: text.erase(at, 1 + rng() % 16); break;
          case 2: text.insert(at, 1, "{}'\"\\=%\n\r"[rng() % 9]); break;
          case 3: text.insert(at, text.substr(rng() % text.size(), rng() % 32)); break;
        }
      }
      std::string input(1, static_cast<char>(parser));
      input += text;
      dravik::fuzz::RunParser(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
      ++runs;
    }
  }
  std::printf("%d mutated parser inputs ran clean\n", runs);
  return 0;
}
