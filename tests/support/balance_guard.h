// A check that runs after every test of every test binary: whatever the test
// and the module took (host media references, module locks, task memory,
// system strings, graphics objects, pictures, streams, dialogs) is back where
// it was when the test started. A leak fails the test that made it, even when
// the test itself checked nothing.
#pragma once

#include <string>

namespace dravik::testing {

// Takes the current state as the test's starting point, for a test that
// deliberately keeps something for later tests (a loaded module, a cache
// filled on first use) once it holds it.
void RebaseBalance();

// What is not back where it was at the starting point, one line per kind
// ("\n  system strings: 0 at the start, 1 at the end"); empty when balanced.
std::string BalanceReport();

}  // namespace dravik::testing
