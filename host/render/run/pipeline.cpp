#include "run/pipeline.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "dravik/platform/com_ptr.h"
#include "media/frame_converter.h"
#include "media/title.h"
#include "plugins/host_frames.h"
#include "plugins/output_rule.h"
#include "plugins/status_text.h"

namespace dravik::render {

namespace {

using Clock = std::chrono::steady_clock;

struct StageTimer {
  explicit StageTimer(std::atomic<std::int64_t>* into) : into(into), start(Clock::now()) {}
  ~StageTimer() {
    *into += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
  }
  std::atomic<std::int64_t>* into;
  Clock::time_point start;
};

// A bounded queue between two threads; Close wakes both sides for good.
template <class T>
class Channel {
 public:
  explicit Channel(std::size_t capacity) : m_capacity(capacity) {}
  bool Push(T item) {
    std::unique_lock lock(m_mutex);
    m_space.wait(lock, [&] { return m_closed || m_items.size() < m_capacity; });
    if (m_closed) return false;
    m_items.push_back(std::move(item));
    m_ready.notify_one();
    return true;
  }
  // Empty when the channel was closed and drained.
  std::optional<T> Pop() {
    std::unique_lock lock(m_mutex);
    m_ready.wait(lock, [&] { return m_closed || !m_items.empty(); });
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

using Buffer = std::shared_ptr<std::vector<std::uint8_t>>;

// Frame buffers are reused: a 1080p frame is 6 MB, and fresh allocations of
// that size cost a page fault per 4 KB. Buffers may outlive the pool's
// owner (the encoder still holds them), so the free list is shared.
class BufferPool {
 public:
  explicit BufferPool(std::size_t size) : m_state(std::make_shared<State>()) { m_state->size = size; }
  std::int64_t Made() const { return m_state->made; }
  Buffer Get() {
    std::vector<std::uint8_t>* raw = nullptr;
    {
      std::lock_guard lock(m_state->mutex);
      if (!m_state->free.empty()) {
        raw = m_state->free.back().release();
        m_state->free.pop_back();
      }
    }
    if (!raw) {
      raw = new std::vector<std::uint8_t>(m_state->size + kBgrReadSlack);
      ++m_state->made;
    }
    return Buffer(raw, [state = m_state](std::vector<std::uint8_t>* b) {
      std::lock_guard lock(state->mutex);
      state->free.emplace_back(b);
    });
  }

 private:
  struct State {
    std::mutex mutex;
    std::vector<std::unique_ptr<std::vector<std::uint8_t>>> free;
    std::size_t size = 0;
    std::atomic<std::int64_t> made{0};
  };
  std::shared_ptr<State> m_state;
};

struct EncodeItem {
  std::string title;  // set: a title change, no frame
  bool isTitle = false;
  FramePtr encoded;
  std::vector<std::int16_t> audio;
};

}  // namespace

// ---- Encoding stage ---------------------------------------------------------

QueueDepths DefaultQueueDepths() { return {}; }

struct EncodeStage::Impl {
  explicit Impl(std::size_t depth) : queue(depth) {}
  Channel<EncodeItem> queue;
  std::thread thread;
  StageStats* stats;
  ProgressFn progress;
  mutable std::mutex errorMutex;
  std::string error;
  std::atomic<bool> failed{false};
  void Fail(const std::string& e) {
    {
      std::lock_guard lock(errorMutex);
      if (error.empty()) error = e;
    }
    failed = true;
    queue.Cancel();
  }
};

EncodeStage::EncodeStage(std::unique_ptr<ClipWriter> writer, StageStats* stats, ProgressFn progress,
                         QueueDepths depths)
    : m_impl(std::make_unique<Impl>(static_cast<std::size_t>(depths.encode))),
      m_writer(std::move(writer)) {
  FramePtr probe = m_writer->NewVideoFrame();
  m_width = probe->width;
  m_height = probe->height;
  const int pixelFormat = probe->format;
  m_impl->stats = stats;
  m_impl->progress = std::move(progress);
  m_impl->thread = std::thread([this, pixelFormat] {
    Impl& m = *m_impl;
    std::unique_ptr<TextOverlay> title;
    std::string error;
    while (auto item = m.queue.Pop()) {
      if (item->isTitle) {
        title.reset();
        if (!item->title.empty()) {
          title = TextOverlay::Create(pixelFormat, m_width, m_height,
                                      {{item->title, m_height / 24, m_height / 24, m_height / 18}},
                                      &error);
          if (!title) return m.Fail(error);
        }
        continue;
      }
      FramePtr frame = std::move(item->encoded);
      StageTimer t(&m.stats->encodeNs);
      if (title) {
        frame = title->Apply(std::move(frame), &error);
        if (!frame) return m.Fail(error);
      }
      const int channels = m_writer->Channels();
      const std::int64_t samples =
          channels > 0 ? static_cast<std::int64_t>(item->audio.size()) / channels : 0;
      if (!m_writer->WriteVideo(std::move(frame), &error) ||
          !m_writer->WriteAudio(item->audio.data(), samples, &error))
        return m.Fail(error);
      const std::int64_t done = ++m.stats->frames;
      if (m.progress) m.progress(done);
    }
  });
}

EncodeStage::~EncodeStage() { Abort(); }

void EncodeStage::SetTitle(const std::string& title) {
  EncodeItem item;
  item.isTitle = true;
  item.title = title;
  m_impl->queue.Push(std::move(item));
}

bool EncodeStage::PushEncoded(FramePtr frame, std::vector<std::int16_t> audio) {
  EncodeItem item;
  item.encoded = std::move(frame);
  item.audio = std::move(audio);
  return m_impl->queue.Push(std::move(item));
}

bool EncodeStage::Finish(std::string* error) {
  m_impl->queue.Close();
  if (m_impl->thread.joinable()) m_impl->thread.join();
  if (m_impl->failed) {
    *error = Error();
    return false;
  }
  StageTimer t(&m_impl->stats->encodeNs);
  return m_writer->Finish(error);
}

void EncodeStage::Abort() {
  m_impl->queue.Cancel();
  if (m_impl->thread.joinable()) m_impl->thread.join();
}

std::string EncodeStage::Error() const {
  std::lock_guard lock(m_impl->errorMutex);
  return m_impl->error;
}

// ---- Decoding stages --------------------------------------------------------

namespace {

struct ClipItem {
  FramePtr encoded;  // a frame passed through, in the encoder's format
  Buffer bgr;        // a frame of the span, in the host's layout
  std::vector<std::int16_t> audio;
};

class DecodeStage {
 public:
  DecodeStage(ClipReader* reader, std::int64_t frames, const Timeline& timeline, bool isB,
              const Framing& framing, const AudioFormat& audio, EncodeStage* encode,
              BufferPool* pool, StageStats* stats, std::size_t depth)
      : m_queue(depth) {
    m_thread = std::thread([=, this] {
      FrameConverter conv;
      std::string error;
      const int w = encode->Width(), h = encode->Height();
      for (std::int64_t i = 0; i < frames; ++i) {
        const FrameRole role = isB ? timeline.RoleOfB(i) : timeline.RoleOfA(i);
        const std::int64_t out = isB ? timeline.OutputOfB(i) : timeline.OutputOfA(i);
        ClipItem item;
        const AVFrame* src = nullptr;
        {
          StageTimer t(&stats->decodeNs);
          if (!reader->NextVideo(&src, &error)) return Fail(error);
          const std::int64_t n = SamplesBefore(out + 1, audio.sampleRate, timeline.fps) -
                                 SamplesBefore(out, audio.sampleRate, timeline.fps);
          item.audio.resize(static_cast<std::size_t>(n) * audio.channels);
          if (!reader->ReadAudio(item.audio.data(), n, &error)) return Fail(error);
        }
        if (role == FrameRole::Hidden) continue;
        {
          StageTimer t(&stats->convertNs);
          if (role == FrameRole::Span) {
            item.bgr = pool->Get();
            conv.ToBgr(src, item.bgr->data(), w, h, framing);
          } else if (framing.Whole() && encode->Writer().TakesAsIs(src)) {
            // A new reference to the decoded picture, not a copy.
            item.encoded.reset(av_frame_clone(src));
            if (!item.encoded) throw std::bad_alloc();
          } else {
            item.encoded = encode->Writer().NewVideoFrame();
            conv.ToFrame(src, item.encoded.get(), framing);
          }
        }
        if (!m_queue.Push(std::move(item))) return;
      }
      m_queue.Close();
    });
  }
  ~DecodeStage() {
    m_queue.Cancel();
    if (m_thread.joinable()) m_thread.join();
  }
  std::optional<ClipItem> Pop(std::string* error) {
    auto item = m_queue.Pop();
    if (!item) {
      std::lock_guard lock(m_mutex);
      *error = m_error.empty() ? "a clip ended early" : m_error;
    }
    return item;
  }

 private:
  void Fail(const std::string& e) {
    {
      std::lock_guard lock(m_mutex);
      m_error = e;
    }
    m_queue.Cancel();
  }
  Channel<ClipItem> m_queue;
  std::mutex m_mutex;
  std::string m_error;
  std::thread m_thread;
};

}  // namespace

bool RenderTimeline(const RenderRequest& rq, EncodeStage* stage, StageStats* stats,
                    std::string* error) {
  const Timeline& tl = rq.timeline;
  const int w = stage->Width(), h = stage->Height();
  const std::size_t frameBytes = static_cast<std::size_t>(3) * w * h;
  BufferPool pool(frameBytes);
  rq.a->Configure(tl.fps, rq.audio);
  if (rq.b) rq.b->Configure(tl.fps, rq.audio);
  const auto depth = static_cast<std::size_t>(rq.depths.decode);
  DecodeStage a(rq.a, tl.FramesReadOfA(), tl, false, Framing{},
                rq.audio, stage, &pool, stats, depth);
  std::optional<DecodeStage> b;
  if (tl.twoClip) b.emplace(rq.b, tl.bFrames, tl, true, rq.framingB, rq.audio, stage, &pool, stats, depth);
  // Said however the render ends.
  struct Counted {
    ~Counted() {
      stats->hostFramesMade = pool.Made();
      stats->encoderFramesMade = stage->Writer().PicturesMade();
    }
    StageStats* stats;
    const BufferPool& pool;
    EncodeStage* stage;
  } counted{stats, pool, stage};

  HostCallObjects objects;
  FrameConverter converter;
  const bool clearOutput = OutputNeedsClearing(rq.effect);
  auto stageFailed = [&] {
    *error = stage->Error();
    if (error->empty()) *error = "the output could not be written";
    return false;
  };

  HRESULT hr = rq.effect->Start(tl.totalTime, static_cast<LONG>(tl.spanFrames));
  if (FAILED(hr)) {
    *error = "the effect's Start failed (" + HexStatus(hr) + ")";
    return false;
  }
  for (std::int64_t i = 0; i < tl.outputFrames; ++i) {
    if (!tl.InSpan(i)) {
      DecodeStage& from = tl.FromB(i) ? *b : a;
      auto item = from.Pop(error);
      if (!item) return false;
      if (!stage->PushEncoded(std::move(item->encoded), std::move(item->audio))) return stageFailed();
      continue;
    }
    auto ia = a.Pop(error);
    if (!ia) return false;
    std::optional<ClipItem> ib;
    if (tl.twoClip) {
      ib = b->Pop(error);
      if (!ib) return false;
    }
    Buffer out = pool.Get();
    const int samples = static_cast<int>(ia->audio.size());
    std::vector<std::int16_t> outAudio(ia->audio.size(), 0);
    // The host hands the effect a black frame and silence to fill; an
    // effect that writes every byte gets the pooled buffer as it is.
    if (clearOutput) std::memset(out->data(), 0, frameBytes);
    objects.videoA.SetFrame(ia->bgr->data(), w, h);
    objects.audioA.SetAudio(ia->audio.data(), samples);
    if (ib) {
      objects.videoB.SetFrame(ib->bgr->data(), w, h);
      objects.audioB.SetAudio(ib->audio.data(), samples);
    }
    objects.outVideo.SetFrame(out->data(), w, h);
    objects.outAudio.SetAudio(outAudio.data(), samples);
    const std::int64_t k = i - tl.spanStart;
    {
      StageTimer t(&stats->effectNs);
      hr = rq.effect->ProcessFrame(objects.videoA.Unknown(), ib ? objects.videoB.Unknown() : nullptr,
                                   objects.audioA.Unknown(), ib ? objects.audioB.Unknown() : nullptr,
                                   objects.outVideo.Unknown(), objects.outAudio.Unknown(),
                                   tl.CurTime(k), static_cast<LONG>(k));
    }
    if (FAILED(hr)) {
      *error = "the effect failed on frame " + std::to_string(k) + " of its span (" + HexStatus(hr) + ")";
      return false;
    }
    if (!objects.AllReleased()) {
      *error = "the effect kept a reference to a host frame";
      return false;
    }
    ++stats->effectFrames;
    if (rq.hook) {
      rq.hook(k, SpanInputs{ia->bgr->data(), ib ? ib->bgr->data() : nullptr, ia->audio.data(),
                            ib ? ib->audio.data() : nullptr, samples, w, h});
    }
    // Converted here, not on the encoder's thread, which is the one the
    // render waits for.
    FramePtr encoded;
    {
      StageTimer t(&stats->convertNs);
      encoded = stage->Writer().NewVideoFrame();
      converter.BgrToFrame(out->data(), w, h, encoded.get());
    }
    out.reset();
    if (!stage->PushEncoded(std::move(encoded), std::move(outAudio))) return stageFailed();
  }
  LONG track = 0;
  rq.effect->End(&track);
  rq.effect->Shutdown();
  return true;
}

}  // namespace dravik::render
