// Entry point for libFuzzer builds (clang, -fsanitize=fuzzer).
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return dravik::fuzz::RunOne(data, size);
}
