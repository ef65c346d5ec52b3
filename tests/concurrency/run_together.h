// Starts every thread of a concurrency test at one barrier, so that their
// calls overlap rather than run one after another as the threads come up.
#pragma once

#include <barrier>
#include <thread>
#include <vector>

namespace dravik {

constexpr int kThreads = 8;

// Runs body(t) for t in [0, n) on n threads that start together.
template <class Body>
void RunTogether(int n, Body body) {
  std::barrier start(n);
  std::vector<std::thread> threads;
  for (int t = 0; t < n; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      body(t);
    });
  }
  for (auto& th : threads) th.join();
}

}  // namespace dravik
