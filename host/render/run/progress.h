// The progress bar on a terminal and the per-stage timing summary.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>

#include "run/pipeline.h"

namespace dravik::render {

// The bar's line: `done` of `total` frames after `elapsed` seconds, at
// `rate` frames a second (a recent rate, not the average since the start).
// Exactly columns - 1 characters, so it never wraps: the tail shortens and
// then the bar goes as the terminal narrows. Frames and the time spent show
// from the start, the time left once the rate has settled (1 s and 5% of
// the frames).
std::string ProgressLine(std::int64_t done, std::int64_t total, double elapsed, double rate,
                         int columns);

class ProgressBar {
 public:
  // Draws only when `enabled` and standard error is a terminal.
  ProgressBar(std::int64_t total, bool enabled);
  ~ProgressBar();
  void Update(std::int64_t done);
  void Done();

 private:
  void Draw(std::int64_t done);
  std::mutex m_mutex;
  std::int64_t m_total;
  bool m_enabled;
  bool m_drawn = false;
  std::chrono::steady_clock::time_point m_start, m_lastDraw;
  // Recent (seconds, frames done) samples for the moving rate.
  std::deque<std::pair<double, std::int64_t>> m_samples;
};

// One line per stage: its time and its share of the wall-clock time.
std::string FormatStats(const StageStats& stats, double wallSeconds);

}  // namespace dravik::render
