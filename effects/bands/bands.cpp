#include "bands/bands.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "dravik/platform/threads.h"

namespace dravik::bands {

namespace {

// DRAVIK_THREADS as a count, 0 when it is not a whole number from 1 to
// kMaxThreads.
unsigned CountFromEnvironment() {
  std::string text;
  if (!platform::EnvironmentValue("DRAVIK_THREADS", &text) || text.empty() || text.size() > 3) {
    return 0;
  }
  unsigned count = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    count = count * 10 + static_cast<unsigned>(c - '0');
  }
  return count <= kMaxThreads ? count : 0;
}

// Read once: a host sets it before it loads the module.
unsigned EnvironmentCount() {
  static const unsigned count = CountFromEnvironment();
  return count;
}

unsigned DefaultCount() {
  static const unsigned count = [] {
    const unsigned asked = EnvironmentCount();
    if (asked != 0) return asked;
    return std::min(platform::UsableProcessors(), kDefaultThreadCap);
  }();
  return count;
}

std::atomic<unsigned> g_setCount{0};
std::atomic<std::size_t> g_minBandBytes{0};
// The module is loaded with dlopen, so its thread-locals would live in the
// dynamic TLS blocks, which GCC 12's LeakSanitizer crashes on when it scans
// a host's threads; two flags fit the static space glibc keeps for modules.
#if defined(__ELF__)
#define DRAVIK_STATIC_TLS __attribute__((tls_model("initial-exec")))
#else
#define DRAVIK_STATIC_TLS
#endif
DRAVIK_STATIC_TLS thread_local bool t_oneBand = false;
DRAVIK_STATIC_TLS thread_local bool t_inBand = false;

class Pool {
 public:
  ~Pool() {
    if (platform::ThreadsRunAtUnload()) {
      Stop();
      return;
    }
    for (unsigned i = 0; i < m_started; ++i) platform::ForgetThread(&m_threads[i]);
  }

  void Run(std::size_t units, std::size_t minUnits, BandFn fn, void* context) {
    const unsigned threads = t_oneBand || t_inBand ? 1 : ThreadCount();
    const std::size_t most = minUnits == 0 ? units : units / minUnits;
    const unsigned count =
        static_cast<unsigned>(std::min<std::size_t>(threads, std::max<std::size_t>(most, 1)));
    std::unique_lock use(m_use, std::defer_lock);
    if (count <= 1 || !use.try_lock()) return Whole(units, fn, context);
    if (!Start(count - 1)) return Whole(units, fn, context);
    {
      std::lock_guard lock(m_mutex);
      m_job = {units, count, fn, context};
      m_next.store(0, std::memory_order_relaxed);
      m_open = true;
      ++m_generation;
    }
    m_wake.notify_all();
    Claim(m_job);
    std::unique_lock lock(m_mutex);
    // Every band is claimed; those still running are the active workers'.
    m_done.wait(lock, [this] { return m_active == 0; });
    m_open = false;
  }

  void Stop() {
    std::lock_guard use(m_use);
    {
      std::lock_guard lock(m_mutex);
      m_stop = true;
    }
    m_wake.notify_all();
    for (unsigned i = 0; i < m_started; ++i) platform::JoinThread(&m_threads[i]);
    std::lock_guard lock(m_mutex);
    m_started = 0;
    m_live.store(0, std::memory_order_relaxed);
    m_stop = false;
  }

  unsigned Live() const { return m_live.load(std::memory_order_relaxed); }

 private:
  struct Job {
    std::size_t units = 0;
    unsigned count = 0;
    BandFn fn = nullptr;
    void* context = nullptr;
  };

  static void Whole(std::size_t units, BandFn fn, void* context) {
    const bool was = t_inBand;
    t_inBand = true;
    fn(context, 0, units);
    t_inBand = was;
  }

  // Band k of `count`: where it lies depends on k and the span alone.
  static std::size_t Edge(const Job& job, unsigned k) {
    return static_cast<std::size_t>(static_cast<std::uint64_t>(job.units) * k / job.count);
  }

  void Claim(const Job& job) {
    const bool was = t_inBand;
    t_inBand = true;
    for (unsigned k; (k = m_next.fetch_add(1, std::memory_order_relaxed)) < job.count;) {
      job.fn(job.context, Edge(job, k), Edge(job, k + 1));
    }
    t_inBand = was;
  }

  // Workers up to `wanted`, started here (never from the module's load or
  // unload); false when none can be, and the frame runs on its caller.
  bool Start(unsigned wanted) {
    wanted = std::min(wanted, kMaxThreads - 1);
    while (m_started < wanted) {
      if (!platform::StartThread(&Pool::Work, this, kThreadName, &m_threads[m_started])) break;
      ++m_started;
      m_live.fetch_add(1, std::memory_order_relaxed);
    }
    return m_started > 0;
  }

  static void Work(void* self) { static_cast<Pool*>(self)->Work(); }

  void Work() {
    std::uint64_t seen = 0;
    std::unique_lock lock(m_mutex);
    for (;;) {
      m_wake.wait(lock, [&] { return m_stop || m_generation != seen; });
      if (m_stop) return;
      seen = m_generation;
      // A job whose caller has gone on is over; the next is a new generation.
      if (!m_open) continue;
      const Job job = m_job;
      ++m_active;
      lock.unlock();
      Claim(job);
      lock.lock();
      if (--m_active == 0) m_done.notify_one();
    }
  }

  std::mutex m_use;  // one run at a time has the workers
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_done;
  Job m_job;
  std::atomic<unsigned> m_next{0};
  std::uint64_t m_generation = 0;
  bool m_open = false;
  bool m_stop = false;
  unsigned m_active = 0;
  unsigned m_started = 0;
  std::atomic<unsigned> m_live{0};
  platform::ThreadHandle m_threads[kMaxThreads];
};

Pool g_pool;

}  // namespace

void Run(std::size_t units, std::size_t minUnits, BandFn fn, void* context) {
  g_pool.Run(units, minUnits, fn, context);
}

unsigned ThreadCount() {
  const unsigned set = g_setCount.load(std::memory_order_relaxed);
  return set != 0 ? set : DefaultCount();
}

void SetThreadCount(unsigned count) {
  g_setCount.store(std::min(count, kMaxThreads), std::memory_order_relaxed);
}

std::size_t MinBandBytes() {
  const std::size_t set = g_minBandBytes.load(std::memory_order_relaxed);
  return set != 0 ? set : kMinBandBytes;
}

void SetMinBandBytes(std::size_t bytes) { g_minBandBytes.store(bytes, std::memory_order_relaxed); }

bool ThreadCountFromEnvironment() { return EnvironmentCount() != 0; }

OneBandPerFrame::OneBandPerFrame() : m_was(t_oneBand) { t_oneBand = true; }
OneBandPerFrame::~OneBandPerFrame() { t_oneBand = m_was; }

void StopThreads() { g_pool.Stop(); }

unsigned LiveThreads() { return g_pool.Live(); }

}  // namespace dravik::bands
