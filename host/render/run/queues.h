// What the render's stages hand work over with: a bounded queue between two
// threads, and work of one kind spread over several threads whose results
// come out in the order the work went in.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace dravik::render {

// Adds the time from its making to its end to a stage's counter.
class StageTimer {
 public:
  explicit StageTimer(std::atomic<std::int64_t>* into)
      : m_into(into), m_start(std::chrono::steady_clock::now()) {}
  ~StageTimer() {
    if (m_into)
      *m_into += std::chrono::duration_cast<std::chrono::nanoseconds>(
                     std::chrono::steady_clock::now() - m_start)
                     .count();
  }
  StageTimer(const StageTimer&) = delete;
  StageTimer& operator=(const StageTimer&) = delete;

 private:
  std::atomic<std::int64_t>* m_into;
  std::chrono::steady_clock::time_point m_start;
};

// A bounded queue between two threads; Close wakes both sides for good.
// The time a side spends waiting (for room, for an item) is added to the
// counter it names, which is how a run tells which stage bounds it.
template <class T>
class Channel {
 public:
  explicit Channel(std::size_t capacity) : m_capacity(capacity < 1 ? 1 : capacity) {}
  bool Push(T item, std::atomic<std::int64_t>* waited = nullptr) {
    std::unique_lock lock(m_mutex);
    auto room = [&] { return m_closed || m_items.size() < m_capacity; };
    if (!room()) {
      StageTimer t(waited);
      m_space.wait(lock, room);
    }
    if (m_closed) return false;
    m_items.push_back(std::move(item));
    m_ready.notify_one();
    return true;
  }
  // Empty when the channel was closed and drained.
  std::optional<T> Pop(std::atomic<std::int64_t>* waited = nullptr) {
    std::unique_lock lock(m_mutex);
    auto ready = [&] { return m_closed || !m_items.empty(); };
    if (!ready()) {
      StageTimer t(waited);
      m_ready.wait(lock, ready);
    }
    if (m_items.empty()) return std::nullopt;
    T item = std::move(m_items.front());
    m_items.pop_front();
    m_space.notify_one();
    return item;
  }
  // No more items will come; what is queued can still be taken.
  void Close() {
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_ready.notify_all();
    m_space.notify_all();
  }
  // Drops what is queued, too.
  void Cancel() {
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_items.clear();
    m_ready.notify_all();
    m_space.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_ready, m_space;
  std::deque<T> m_items;
  std::size_t m_capacity;
  bool m_closed = false;
};

// Work spread over `threads` workers, its results taken in the order the
// work came: item k goes to worker k % threads and is taken back from that
// worker in the same turn, so what comes out does not depend on how the
// threads run. Each worker keeps its own State (a converter with its
// cached context), so a result depends on its item alone. One thread
// pushes, one thread pops.
template <class In, class Out, class State>
class OrderedWorkers {
 public:
  // Makes `out` of `in`; false with `error` set stops every worker.
  using Work = std::function<bool(State& state, In in, Out* out, std::string* error)>;

  // The workers hold about `depth` items in all: each one waiting, one at
  // work and its share of the rest done (at least one).
  OrderedWorkers(int threads, std::size_t depth, Work work) : m_work(std::move(work)) {
    const std::size_t n = threads < 1 ? 1 : static_cast<std::size_t>(threads);
    const std::size_t share = (depth + n - 1) / n;
    const std::size_t done = share > 3 ? share - 2 : 1;
    for (std::size_t i = 0; i < n; ++i) m_workers.push_back(std::make_unique<Worker>(done));
    for (auto& w : m_workers) w->thread = std::thread([this, w = w.get()] { Run(w); });
  }
  ~OrderedWorkers() {
    Cancel();
    for (auto& w : m_workers)
      if (w->thread.joinable()) w->thread.join();
  }
  OrderedWorkers(const OrderedWorkers&) = delete;
  OrderedWorkers& operator=(const OrderedWorkers&) = delete;

  // False once the workers stopped.
  bool Push(In item, std::atomic<std::int64_t>* waited = nullptr) {
    return m_workers[m_pushed++ % m_workers.size()]->in.Push(std::move(item), waited);
  }
  // Empty when all was taken after Close, or when a worker failed (Error
  // then says why).
  std::optional<Out> Pop(std::atomic<std::int64_t>* waited = nullptr) {
    return m_workers[m_popped++ % m_workers.size()]->out.Pop(waited);
  }
  // No more work will come.
  void Close() {
    for (auto& w : m_workers) w->in.Close();
  }
  void Cancel() {
    for (auto& w : m_workers) {
      w->in.Cancel();
      w->out.Cancel();
    }
  }
  std::string Error() const {
    std::lock_guard lock(m_errorMutex);
    return m_error;
  }

 private:
  struct Worker {
    explicit Worker(std::size_t done) : in(1), out(done) {}
    Channel<In> in;
    Channel<Out> out;
    std::thread thread;
  };
  void Run(Worker* w) {
    State state;
    while (auto item = w->in.Pop()) {
      Out out;
      std::string error;
      bool done;
      try {
        done = m_work(state, std::move(*item), &out, &error);
      } catch (const std::exception& e) {
        // Thrown on a worker's thread, it would end the program.
        error = e.what();
        done = false;
      }
      if (!done) {
        {
          std::lock_guard lock(m_errorMutex);
          if (m_error.empty()) m_error = error;
        }
        return Cancel();
      }
      if (!w->out.Push(std::move(out))) return;
    }
    w->out.Close();
  }

  Work m_work;
  std::vector<std::unique_ptr<Worker>> m_workers;
  std::size_t m_pushed = 0, m_popped = 0;
  mutable std::mutex m_errorMutex;
  std::string m_error;
};

}  // namespace dravik::render
