// Without libFuzzer: runs the fuzz target over a fixed series of generated
// inputs (so every test run covers it) and over any files given.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "frame_fuzz.h"

int main(int argc, char** argv) {
  if (argc > 1) {
    for (int i = 1; i < argc; ++i) {
      std::ifstream f(argv[i], std::ios::binary);
      std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      dravik::fuzz::RunOne(data.data(), data.size());
    }
    return 0;
  }
  std::mt19937 rng(20261222);
  std::vector<std::uint8_t> data;
  const int runs = 20000;
  for (int run = 0; run < runs; ++run) {
    data.resize(16 + rng() % 112);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    dravik::fuzz::RunOne(data.data(), data.size());
  }
  std::printf("%d generated inputs ran clean\n", runs);
  return 0;
}
