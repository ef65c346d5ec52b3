// Clip output through FFmpeg's libraries: any encoder libavcodec has, in any
// container libavformat writes, to a file or to standard output.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/media_frames.h"
#include "media/output_options.h"
#include "placement/timeline.h"

struct AVCodecContext;
struct AVStream;

namespace dravik::render {

// What the video encoder keeps while it works, for the memory budget.
struct EncoderFootprint {
  std::uint64_t inputFrameBytes = 0;  // a picture in the format it takes
  std::uint64_t frameBytes = 0;       // one it keeps, with its own planes and analysis
  int fixedFrames = 0;                // lookahead, reordering, references
  int framesPerThread = 0;            // frame-threaded encoders keep one a thread
  int threads = 1;                    // as many as it picks by itself
};

class ClipWriter {
 public:
  // Writes to `path` ("-": standard output) in the container that
  // options.format or `nameForFormat` names; no audio stream when
  // audio.channels is 0.
  // The footprint of the video encoder Open would choose for this output,
  // without opening anything; false with the line Open would give.
  static bool Footprint(const std::string& path, const std::string& nameForFormat, int width,
                        int height, const OutputOptions& options, EncoderFootprint* footprint,
                        std::string* error);
  static std::unique_ptr<ClipWriter> Open(const std::string& path, const std::string& nameForFormat,
                                          int width, int height, Rational fps, AudioFormat audio,
                                          const OutputOptions& options, std::string* error);
  ~ClipWriter();
  // What the writer changed on the way, for the user (one line each).
  const std::vector<std::string>& Notes() const;
  // A frame in the encoder's pixel format and size, to fill and hand back;
  // its buffers come back to the writer's pool when the encoder is done.
  FramePtr NewVideoFrame() const;
  // The pictures that pool made: after the start of a run, no more.
  std::int64_t PicturesMade() const;
  int Channels() const;
  // True when a decoded frame is already in the encoder's format, size and
  // colour coding, so it can be encoded as it is, without a copy.
  bool TakesAsIs(const AVFrame* frame) const;
  bool WriteVideo(FramePtr frame, std::string* error);
  bool WriteAudio(const std::int16_t* samples, std::int64_t count, std::string* error);
  bool Finish(std::string* error);

 private:
  ClipWriter() = default;
  bool Drain(AVCodecContext* ctx, AVStream* st, std::string* error);
  bool Resample(const std::uint8_t* const* in, int count, std::string* error);
  bool FlushAudio(bool final, std::string* error);
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace dravik::render
