#include "run/pipeline.h"

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/frame.h>
}

#include <algorithm>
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
#include "run/queues.h"

namespace dravik::render {

namespace {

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

int DefaultConverters() {
  // The processors this process may run on, as FFmpeg's own threads count
  // them: a run pinned to three cores shares those three.
  return std::clamp(av_cpu_count() / 4, 1, 4);
}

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
    while (auto item = m.queue.Pop(&m.stats->encodeWaitNs)) {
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

// A decoded picture on its way to the converters: a new reference to the
// decoder's picture, not a copy.
struct DecodedItem {
  FramePtr picture;
  bool span = false;
  std::vector<std::int16_t> audio;
};

// One clip: decoded on its own thread, its pictures converted on the
// converters' threads, handed out in order.
class DecodeStage {
 public:
  DecodeStage(ClipReader* reader, std::int64_t frames, const Timeline& timeline, bool isB,
              const Framing& framing, const AudioFormat& audio, EncodeStage* encode,
              BufferPool* pool, StageStats* stats, std::size_t depth, int converters)
      : m_convert(converters, depth,
                  [=](FrameConverter& conv, DecodedItem in, ClipItem* item, std::string*) {
                    StageTimer t(&stats->convertNs);
                    const AVFrame* src = in.picture.get();
                    item->audio = std::move(in.audio);
                    // A picture of another size than the clip declared (its
                    // stream changed mid-way) is fitted at its own size.
                    const Framing shown = reader->FramingOf(src, framing);
                    if (in.span) {
                      item->bgr = pool->Get();
                      conv.ToBgr(src, item->bgr->data(), encode->Width(), encode->Height(), shown);
                    } else if (shown.Whole() && encode->Writer().TakesAsIs(src)) {
                      item->encoded = std::move(in.picture);
                    } else {
                      item->encoded = encode->Writer().NewVideoFrame();
                      conv.ToFrame(src, item->encoded.get(), shown);
                    }
                    return true;
                  }) {
    m_thread = std::thread([=, this] {
      std::string error;
      for (std::int64_t i = 0; i < frames; ++i) {
        const FrameRole role = isB ? timeline.RoleOfB(i) : timeline.RoleOfA(i);
        const std::int64_t out = isB ? timeline.OutputOfB(i) : timeline.OutputOfA(i);
        DecodedItem item;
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
        item.span = role == FrameRole::Span;
        item.picture.reset(av_frame_clone(src));
        if (!item.picture) return Fail("out of memory");
        if (!m_convert.Push(std::move(item), &stats->decodeBlockedNs)) return;
      }
      m_convert.Close();
    });
  }
  ~DecodeStage() {
    m_convert.Cancel();
    if (m_thread.joinable()) m_thread.join();
  }
  std::optional<ClipItem> Pop(std::string* error, std::atomic<std::int64_t>* waited) {
    auto item = m_convert.Pop(waited);
    if (!item) {
      std::lock_guard lock(m_mutex);
      *error = !m_error.empty() ? m_error : !m_convert.Error().empty() ? m_convert.Error()
                                                                        : "a clip ended early";
    }
    return item;
  }

 private:
  void Fail(const std::string& e) {
    {
      std::lock_guard lock(m_mutex);
      m_error = e;
    }
    m_convert.Cancel();
  }
  OrderedWorkers<DecodedItem, ClipItem, FrameConverter> m_convert;
  std::mutex m_mutex;
  std::string m_error;
  std::thread m_thread;
};

// The frames of the output on their way to the encoder: the effect's in the
// host's layout, converted on the converters' threads; those passed
// through as they are. A thread hands them to the encoder in order.
struct OutItem {
  FramePtr encoded;  // set: passed through
  Buffer bgr;        // set: the effect's output
  std::vector<std::int16_t> audio;
};

class ConvertOutStage {
 public:
  ConvertOutStage(EncodeStage* encode, StageStats* stats, std::size_t depth, int converters)
      : m_convert(converters, depth,
                  [=](FrameConverter& conv, OutItem in, OutItem* out, std::string*) {
                    if (in.bgr) {
                      StageTimer t(&stats->convertNs);
                      out->encoded = encode->Writer().NewVideoFrame();
                      conv.BgrToFrame(in.bgr->data(), encode->Width(), encode->Height(),
                                      out->encoded.get());
                    } else {
                      out->encoded = std::move(in.encoded);
                    }
                    out->audio = std::move(in.audio);
                    return true;
                  }) {
    m_thread = std::thread([=, this] {
      while (auto item = m_convert.Pop()) {
        if (!encode->PushEncoded(std::move(item->encoded), std::move(item->audio))) {
          m_failed = true;
          return m_convert.Cancel();
        }
      }
    });
  }
  ~ConvertOutStage() {
    m_convert.Cancel();
    if (m_thread.joinable()) m_thread.join();
  }
  bool Push(OutItem item, std::atomic<std::int64_t>* waited) {
    return m_convert.Push(std::move(item), waited);
  }
  // Hands on what is queued; false when the converters or the encoder
  // failed (`error` set when the converters did).
  bool Finish(std::string* error) {
    m_convert.Close();
    if (m_thread.joinable()) m_thread.join();
    *error = m_convert.Error();
    return !m_failed && error->empty();
  }

 private:
  OrderedWorkers<OutItem, OutItem, FrameConverter> m_convert;
  std::atomic<bool> m_failed{false};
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
  const int converters = rq.converters;
  DecodeStage a(rq.a, tl.FramesReadOfA(), tl, false, Framing{}, rq.audio, stage, &pool, stats, depth,
                converters);
  std::optional<DecodeStage> b;
  if (tl.twoClip)
    b.emplace(rq.b, tl.bFrames, tl, true, rq.framingB, rq.audio, stage, &pool, stats, depth, converters);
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

  // The encoder's queue holds the pictures that wait; each converter keeps
  // just one it finished.
  ConvertOutStage toEncoder(stage, stats, static_cast<std::size_t>(converters), converters);
  HostCallObjects objects;
  const bool clearOutput = OutputNeedsClearing(rq.effect);
  // A converter's failure says what went wrong; else the encoder's does.
  auto stageFailed = [&] {
    if (toEncoder.Finish(error) || error->empty()) *error = stage->Error();
    if (error->empty()) *error = "the output could not be written";
    return false;
  };

  HRESULT hr = rq.effect->Start(tl.totalTime, static_cast<LONG>(tl.spanFrames));
  if (FAILED(hr)) {
    *error = "the effect's Start failed (" + HexStatus(hr) + ")";
    return false;
  }
  for (std::int64_t i = 0; i < tl.outputFrames; ++i) {
    if (rq.stop && rq.stop()) break;
    if (!tl.InSpan(i)) {
      DecodeStage& from = tl.FromB(i) ? *b : a;
      auto item = from.Pop(error, &stats->effectWaitNs);
      if (!item) return false;
      if (!toEncoder.Push({std::move(item->encoded), nullptr, std::move(item->audio)},
                          &stats->effectBlockedNs))
        return stageFailed();
      continue;
    }
    auto ia = a.Pop(error, &stats->effectWaitNs);
    if (!ia) return false;
    std::optional<ClipItem> ib;
    if (tl.twoClip) {
      ib = b->Pop(error, &stats->effectWaitNs);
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
    // Converted on the converters' threads, neither here nor on the
    // encoder's, which the render waits for.
    if (!toEncoder.Push({nullptr, std::move(out), std::move(outAudio)}, &stats->effectBlockedNs))
      return stageFailed();
  }
  if (!toEncoder.Finish(error)) return stageFailed();
  LONG track = 0;
  rq.effect->End(&track);
  rq.effect->Shutdown();
  return true;
}

}  // namespace dravik::render
