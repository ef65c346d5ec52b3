// The progress bar on a terminal and the per-stage timing summary.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "pipeline.h"

namespace dravik::render {

class ProgressBar {
 public:
  // Draws only when `enabled` and standard error is a terminal.
  ProgressBar(std::int64_t total, bool enabled);
  ~ProgressBar();
  void Update(std::int64_t done);
  // Adds frames to the total (the demo renders several sections).
  void SetTotal(std::int64_t total);
  void Done();

 private:
  void Draw(std::int64_t done);
  std::mutex m_mutex;
  std::int64_t m_total;
  bool m_enabled;
  bool m_drawn = false;
  std::chrono::steady_clock::time_point m_start, m_lastDraw;
};

// One line per stage: its time and its share of the wall-clock time.
std::string FormatStats(const StageStats& stats, double wallSeconds);

}  // namespace dravik::render
