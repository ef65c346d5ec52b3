#include "run/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dravik/platform/files.h"

namespace dravik::render {

namespace {

std::string TimeLeft(double seconds) {
  const long long s = std::llround(seconds);
  char buf[32];
  if (s >= 3600) {
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(buf, sizeof buf, "%lld:%02lld", s / 60, s % 60);
  }
  return buf;
}

}  // namespace

std::string ProgressLine(std::int64_t done, std::int64_t total, double elapsed, double rate,
                         int columns) {
  const std::size_t width = columns > 1 ? static_cast<std::size_t>(columns - 1) : 0;
  done = std::clamp<std::int64_t>(done, 0, std::max<std::int64_t>(total, 0));
  // What is known shows from the start: frames and time spent. The time
  // left waits until the rate has had a second and 5% of the frames to
  // settle; early rates mostly measure the start-up.
  const bool settled = total > 0 && elapsed >= 1.0 && done * 20 >= total && rate > 0;
  const std::string left = settled ? TimeLeft(static_cast<double>(total - done) / rate) + " left" : "";
  const std::string spent = TimeLeft(elapsed);
  char count[48], fps[32], percent[8];
  std::snprintf(count, sizeof count, "%lld/%lld", static_cast<long long>(done),
                static_cast<long long>(total));
  std::snprintf(fps, sizeof fps, "%.1f fps", rate > 0 ? rate : 0.0);
  std::snprintf(percent, sizeof percent, "%d%%",
                total > 0 ? static_cast<int>(100 * done / total) : 0);
  const std::string andLeft = settled ? "  " + left : "";
  // The short forms keep the time left when there is one, else the time spent.
  const std::string time = settled ? TimeLeft(static_cast<double>(total - done) / rate) : spent;
  // Tails from the fullest to the shortest; the first that fits wins.
  const std::string withBar[] = {
      std::string(count) + " frames  " + spent + " elapsed  " + fps + andLeft,
      std::string(count) + " frames  " + fps + andLeft,
      std::string(count) + "  " + fps + andLeft,
      std::string(count) + "  " + time,
      std::string(percent) + "  " + time,
  };
  constexpr std::size_t kShortestBar = 10;
  for (const auto& tail : withBar) {
    if (tail.size() + 3 + kShortestBar > width) continue;
    const std::size_t bar = width - tail.size() - 3;
    const std::size_t filled = total > 0 ? static_cast<std::size_t>(bar * done / total) : 0;
    std::string line(1, '[');
    line.append(filled, '#').append(bar - filled, '.').append("] ").append(tail);
    return line;
  }
  for (const std::string& tail : {std::string(percent) + "  " + time, std::string(percent)}) {
    if (tail.size() <= width) return tail + std::string(width - tail.size(), ' ');
  }
  return std::string(percent).substr(0, width);
}

ProgressBar::ProgressBar(std::int64_t total, bool enabled)
    : m_total(total),
      m_enabled(enabled && platform::StderrIsTerminal()),
      m_start(std::chrono::steady_clock::now()) {}

ProgressBar::~ProgressBar() { Done(); }

void ProgressBar::Update(std::int64_t done) {
  if (!m_enabled) return;
  std::lock_guard lock(m_mutex);
  const auto now = std::chrono::steady_clock::now();
  if (done < m_total && m_drawn && now - m_lastDraw < std::chrono::milliseconds(100)) return;
  m_lastDraw = now;
  Draw(done);
}

void ProgressBar::Draw(std::int64_t done) {
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
  // The rate over about the last three seconds follows a render whose
  // speed changes (a slow start, a heavier effect) better than the average.
  m_samples.emplace_back(elapsed, done);
  while (m_samples.size() > 2 && elapsed - m_samples[1].first >= 3.0) m_samples.pop_front();
  const auto& [since, doneThen] = m_samples.front();
  const double rate = elapsed - since >= 0.5 ? static_cast<double>(done - doneThen) / (elapsed - since)
                      : elapsed > 0          ? static_cast<double>(done) / elapsed
                                             : 0.0;
  std::string line(1, '\r');
  line += ProgressLine(done, m_total, elapsed, rate, platform::StderrColumns());
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  m_drawn = true;
}

void ProgressBar::Done() {
  std::lock_guard lock(m_mutex);
  if (m_enabled && m_drawn) {
    std::fputs("\n", stderr);
    m_drawn = false;
  }
  m_enabled = false;
}

std::string FormatStats(const StageStats& s, double wall) {
  auto line = [&](const char* name, std::int64_t ns) {
    char buf[128];
    const double sec = static_cast<double>(ns) / 1e9;
    std::snprintf(buf, sizeof buf, "  %-36s %8.3f s  %5.1f%% of wall time\n", name, sec,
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
  // A stage that waits for its input is not what bounds the run; one whose
  // neighbours wait for it is.
  out += "waits:\n";
  out += line("effect for the clips", s.effectWaitNs.load());
  out += line("effect for room to the encoder", s.effectBlockedNs.load());
  out += line("decoders for room to the converters", s.decodeBlockedNs.load());
  out += line("encoder for pictures", s.encodeWaitNs.load());
  char made[160];
  std::snprintf(made, sizeof made, "pictures made: %lld in the host's layout, %lld for the encoder\n",
                static_cast<long long>(s.hostFramesMade.load()),
                static_cast<long long>(s.encoderFramesMade.load()));
  return out + made;
}

}  // namespace dravik::render
