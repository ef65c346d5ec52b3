// Two things timed in alternation, frame by frame, within one run: a case
// and its floor, or a case and its FFmpeg peer. Each pair sees the same
// state of a shared machine, so the ratio within a pair is sound where
// times from separate runs are not.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>

#include "suite_support.h"

namespace dravik::bench::suite {
namespace {

struct PairStore {
  std::mutex lock;
  std::vector<std::string> order;
  std::map<std::string, std::vector<std::pair<double, double>>> pairs;
};

PairStore& Store() {
  static PairStore store;
  return store;
}

double g_pairSeconds = 0.2;
// The fewest pairs one run takes, however slow the pair.
constexpr int kMinPairs = 3;

double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const double at = q * static_cast<double>(v.size() - 1);
  const std::size_t lo = static_cast<std::size_t>(at);
  const std::size_t hi = std::min(lo + 1, v.size() - 1);
  return v[lo] + (v[hi] - v[lo]) * (at - static_cast<double>(lo));
}

template <class F>
double Seconds(F&& f, bool* ok) {
  const auto t0 = std::chrono::steady_clock::now();
  *ok = f() && *ok;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

void SetPairSeconds(double seconds) { g_pairSeconds = seconds; }

bool TimePairs(benchmark::State& state, const std::string& name, const std::function<bool()>& ours,
               const std::function<bool()>& other, const std::function<void()>& prepare, bool warm) {
  bool ok = true;
  // One untimed pair first, so that neither pays for its first touch of
  // its buffers.
  if (prepare) prepare();
  Seconds(ours, &ok);
  Seconds(other, &ok);
  std::vector<std::pair<double, double>> pairs;
  for (auto _ : state) {
    double total = 0;
    for (int k = 0; ok && (total < g_pairSeconds || k < kMinPairs); ++k) {
      if (prepare) prepare();
      double tOurs, tOther;
      // With `warm`, each side runs a frame untimed first, so that each is
      // timed on its own frames in its caches, as in a stream of its own,
      // not on what the other left there.
      auto timeOurs = [&] {
        if (warm) Seconds(ours, &ok);
        return Seconds(ours, &ok);
      };
      auto timeOther = [&] {
        if (warm) {
          Seconds(other, &ok);
          if (prepare) prepare();
        }
        return Seconds(other, &ok);
      };
      // Each goes first in every other pair.
      if (k % 2 == 0) {
        tOurs = timeOurs();
        tOther = timeOther();
      } else {
        tOther = timeOther();
        tOurs = timeOurs();
      }
      pairs.emplace_back(tOurs, tOther);
      total += tOurs + tOther;
    }
    std::vector<double> oursT;
    for (const auto& p : pairs) oursT.push_back(p.first);
    // The run's time is our median frame; the pairs carry the rest.
    state.SetIterationTime(Quantile(oursT, 0.5));
  }
  if (!ok) return false;
  std::vector<double> oursT, otherT, ratio;
  for (const auto& [o, t] : pairs) {
    oursT.push_back(o);
    otherT.push_back(t);
    ratio.push_back(o / t);
  }
  state.counters["pairs"] = static_cast<double>(pairs.size());
  state.counters["other_ms"] = Quantile(otherT, 0.5) * 1e3;
  state.counters["ours_over_other"] = Quantile(ratio, 0.5);
  PairStore& store = Store();
  std::lock_guard<std::mutex> guard(store.lock);
  auto [it, added] = store.pairs.try_emplace(name);
  if (added) store.order.push_back(name);
  it->second.insert(it->second.end(), pairs.begin(), pairs.end());
  return true;
}

bool WritePairs(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return false;
  PairStore& store = Store();
  std::lock_guard<std::mutex> guard(store.lock);
  std::fprintf(f, "{");
  const char* sep = "\n";
  for (const std::string& name : store.order) {
    std::fprintf(f, "%s  \"%s\": [", sep, name.c_str());
    const char* inner = "";
    for (const auto& [o, t] : store.pairs[name]) {
      std::fprintf(f, "%s[%.9g, %.9g]", inner, o, t);
      inner = ", ";
    }
    std::fprintf(f, "]");
    sep = ",\n";
  }
  std::fprintf(f, "\n}\n");
  return std::fclose(f) == 0;
}

}  // namespace dravik::bench::suite
