// The host's render loop: decoding of each clip and encoding run on their
// own threads, the effect runs on the calling thread (the thread that made
// it, as the apartment model asks), and every frame of the span goes
// through Start / ProcessFrame / End / Shutdown.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dravik/contract/interfaces.h"
#include "media/clip_reader.h"
#include "media/clip_writer.h"
#include "placement/fit.h"
#include "placement/memory_budget.h"
#include "placement/timeline.h"

namespace dravik::render {

// Time spent per stage, summed over the threads that run it.
struct StageStats {
  std::atomic<std::int64_t> decodeNs{0};   // demuxing and decoding both clips
  std::atomic<std::int64_t> convertNs{0};  // pixel format and size conversion
  std::atomic<std::int64_t> effectNs{0};   // ProcessFrame
  std::atomic<std::int64_t> encodeNs{0};   // encoding and writing
  // Waits, which tell the stage that bounds a run: the effect's thread
  // waiting for the clips' pictures and for room towards the encoder, the
  // decoders for room towards the converters, the encoder for pictures.
  std::atomic<std::int64_t> effectWaitNs{0};
  std::atomic<std::int64_t> effectBlockedNs{0};
  std::atomic<std::int64_t> decodeBlockedNs{0};
  std::atomic<std::int64_t> encodeWaitNs{0};
  std::atomic<std::int64_t> frames{0};     // frames written
  std::atomic<std::int64_t> effectFrames{0};
  // Pictures the pools made: the host's BGR frames and the encoder's
  // input. Bounded by the queue depths, however long the run.
  std::atomic<std::int64_t> hostFramesMade{0};
  std::atomic<std::int64_t> encoderFramesMade{0};
};

// How many pictures wait between two stages: per clip after its decoder,
// and before the encoder. With what each stage holds while it works, they
// bound the pictures a run keeps.
struct QueueDepths {
  int decode = kDecodeDepth;
  int encode = kEncodeDepth;
};
// The depths a run uses when nothing asks for others.
QueueDepths DefaultQueueDepths();
// Converter threads for each clip and for the output when nothing asks for
// another number: a share of the processors, from 1 to 4.
int DefaultConverters();

// Reports progress as frames are written.
using ProgressFn = std::function<void(std::int64_t done)>;

// The encoding thread and its writer; it lives across sections so that one
// output can hold several renders (the demo's reel).
class EncodeStage {
 public:
  EncodeStage(std::unique_ptr<ClipWriter> writer, StageStats* stats, ProgressFn progress,
              QueueDepths depths = DefaultQueueDepths());
  ~EncodeStage();
  EncodeStage(const EncodeStage&) = delete;
  EncodeStage& operator=(const EncodeStage&) = delete;

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  const ClipWriter& Writer() const { return *m_writer; }
  // A title drawn over the frames queued after it ("" for none).
  void SetTitle(const std::string& title);
  // False once the stage has failed (its error is then set).
  bool PushEncoded(FramePtr frame, std::vector<std::int16_t> audio);
  // Drains the queue and finishes the file.
  bool Finish(std::string* error);
  void Abort();
  std::string Error() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
  std::unique_ptr<ClipWriter> m_writer;
  int m_width, m_height;
};

// Called on the render thread for every frame of the span after the effect
// ran, with the frame's inputs; it may call the effect again.
struct SpanInputs {
  std::uint8_t* videoA;
  std::uint8_t* videoB;  // null for a one-clip effect
  std::int16_t* audioA;
  std::int16_t* audioB;
  int samples;  // per block, all channels
  int width, height;
};
using SpanHook = std::function<void(std::int64_t k, const SpanInputs& in)>;

struct RenderRequest {
  IDRVideoEffectPlugin* effect = nullptr;
  ClipReader* a = nullptr;
  ClipReader* b = nullptr;  // null for a one-clip effect
  Framing framingB;         // how B's pictures fill the frame
  Timeline timeline;
  AudioFormat audio;
  SpanHook hook;
  QueueDepths depths = DefaultQueueDepths();
  // Threads that convert pictures, for each clip and for the output.
  int converters = DefaultConverters();
  // Asked before each output frame: true ends the render there, as a
  // finished one (the output holds the frames before).
  std::function<bool()> stop;
};

// Renders one timeline into the stage. False with `error` set on failure.
bool RenderTimeline(const RenderRequest& request, EncodeStage* stage, StageStats* stats,
                    std::string* error);

}  // namespace dravik::render
