// Clip output through FFmpeg's libraries: H.264 + AAC in MP4, or FFV1 + PCM
// in Matroska.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "media_frames.h"
#include "timeline.h"

struct AVCodecContext;
struct AVStream;

namespace dravik::render {

struct OutputOptions {
  std::string codec = "h264";  // "h264" or "ffv1"
  int crf = -1;                // -1: the encoder's default quality
  std::string preset = "veryfast";
  Rational pixelAspect{1, 1};  // written so that players show the frame's shape
};

class ClipWriter {
 public:
  // Writes to `path` (a temporary file) in the container that `nameForFormat`
  // implies, or the codec's usual one; no audio stream when audio.channels is 0.
  static std::unique_ptr<ClipWriter> Open(const std::string& path, const std::string& nameForFormat,
                                          int width, int height, Rational fps, AudioFormat audio,
                                          const OutputOptions& options, std::string* error);
  ~ClipWriter();
  // A frame in the encoder's pixel format and size, to fill and hand back.
  FramePtr NewVideoFrame() const;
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
  bool FlushAudio(bool final, std::string* error);
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace dravik::render
