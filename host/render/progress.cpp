/*
 * Redraws one progress line in place on standard error, and formats a timing summary from the
 * stage counters. Update, SetTotal and Done take the same lock, and Draw runs inside Update's.
 * Done ends the line and stops drawing for good; the destructor calls it too.
 */
#include "progress.h"

#include <cstdio>

#include "dravik/platform/files.h"

namespace dravik::render {

ProgressBar::ProgressBar(std::int64_t total, bool enabled)
    : m_total(total),
      m_enabled(enabled && platform::StderrIsTerminal()),
      m_start(std::chrono::steady_clock::now()) {}

ProgressBar::~ProgressBar() { Done(); }

// The new total replaces the old one; the start time stays, so the rate still covers the whole
// run.
void ProgressBar::SetTotal(std::int64_t total) {
  std::lock_guard lock(m_mutex);
  m_total = total;
}

void ProgressBar::Update(std::int64_t done) {
  if (!m_enabled) return;
  std::lock_guard lock(m_mutex);
  const auto now = std::chrono::steady_clock::now();
  // At most one redraw per 100 ms, except that the first draw and one at or past the total always
  // go through.
  if (done < m_total && m_drawn && now - m_lastDraw < std::chrono::milliseconds(100)) return;
  m_lastDraw = now;
  Draw(done);
}

void ProgressBar::Draw(std::int64_t done) {
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
  // The rate is the average since construction: 50 of 200 frames after 2 s give 25.0 fps and 0:06
  // left.
  const double fps = elapsed > 0 ? static_cast<double>(done) / elapsed : 0;
  const double left = fps > 0 ? static_cast<double>(m_total - done) / fps : 0;
  char tail[96];
  std::snprintf(tail, sizeof tail, " %lld/%lld frames  %.1f fps  %d:%02d left",
                static_cast<long long>(done), static_cast<long long>(m_total), fps,
                static_cast<int>(left) / 60, static_cast<int>(left) % 60);
  const int columns = platform::StderrColumns();
  // The 3 covers the two brackets and one spare column, as a wrapped line could not be redrawn by
  // the carriage return.
  const int width = std::max(10, columns - static_cast<int>(std::string(tail).size()) - 3);
  const int filled = m_total > 0 ? static_cast<int>(width * done / m_total) : 0;
  std::string bar = "\r[";
  bar.append(static_cast<std::size_t>(std::min(filled, width)), '#');
  bar.append(static_cast<std::size_t>(width - std::min(filled, width)), '.');
  bar += "]";
  bar += tail;
  std::fputs(bar.c_str(), stderr);
  std::fflush(stderr);
  m_drawn = true;
}

void ProgressBar::Done() {
  std::lock_guard lock(m_mutex);
  if (m_enabled && m_drawn) {
    std::fputs("\n", stderr);
    m_drawn = false;
  }
  // Makes later updates and a second Done do nothing.
  m_enabled = false;
}

std::string FormatStats(const StageStats& s, double wall) {
  auto line = [&](const char* name, std::int64_t ns) {
    char buf[128];
    const double sec = static_cast<double>(ns) / 1e9;
    // With a wall time of 2 s, 1.5e9 ns prints as 1.500 s and 75.0%.
    std::snprintf(buf, sizeof buf, "  %-10s %8.3f s  %5.1f%% of wall time\n", name, sec,
                  wall > 0 ? 100.0 * sec / wall : 0.0);
    return std::string(buf);
  };
  char head[160];
  std::snprintf(head, sizeof head,
                "stats: %lld frames (%lld through the effect) in %.3f s, %.1f fps\n",
                static_cast<long long>(s.frames.load()), static_cast<long long>(s.effectFrames.load()),
                wall, wall > 0 ? static_cast<double>(s.frames.load()) / wall : 0.0);
  std::string out = head;
  out += line("decode", s.decodeNs.load());
  out += line("convert", s.convertNs.load());
  out += line("effect", s.effectNs.load());
  out += line("encode", s.encodeNs.load());
  out += "  (stages run on their own threads; shares may add up to more than 100%)\n";
  return out;
}

}  // namespace dravik::render
