// Entry point for libFuzzer builds of the parser target.
#include <cstdlib>
#include <string>

#include "parser_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Scripts run against a scratch registry, never the user's.
  static std::string path = "DRAVIK_REGISTRY=/tmp/dravik-parser-fuzz.reg";
  putenv(path.data());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return dravik::fuzz::RunParser(data, size);
}
