// Clip input and output through FFmpeg's libraries: any container and codec
// FFmpeg reads (still images too) brought to one frame rate, one size and
// one audio format; H.264 + AAC in MP4, or FFV1 + PCM in Matroska, out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "timeline.h"

struct AVFrame;
struct AVCodecContext;
struct AVStream;
struct SwsContext;

namespace dravik::render {

struct AudioFormat {
  int sampleRate = 48000;
  int channels = 2;
};

struct ClipInfo {
  int width = 0;
  int height = 0;
  Rational fps;        // the clip's own rate
  bool still = false;  // a single picture
  bool hasAudio = false;
  AudioFormat audio;   // the clip's own audio format when it has audio
  std::int64_t frames = 0;  // at its own rate (1 for a still)
};

// An owned AVFrame.
struct FrameDeleter {
  void operator()(AVFrame* f) const;
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
FramePtr AllocFrame();

// A picture in the host's layout: BGR, rows bottom-up, 3 x W bytes a row.
struct BgrImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bytes;
  std::uint8_t* Pixel(int x, int y) { return &bytes[3 * (static_cast<std::size_t>(y) * width + x)]; }
};

// Converts any decoded frame to BGR bottom-up at the given size (scaling
// when the sizes differ). One converter per thread; it caches its context.
class FrameConverter {
 public:
  FrameConverter();
  ~FrameConverter();
  FrameConverter(const FrameConverter&) = delete;
  FrameConverter& operator=(const FrameConverter&) = delete;
  void ToBgr(const AVFrame* src, std::uint8_t* dst, int width, int height);
  // Converts into `dst`, whose format, width and height are set.
  void ToFrame(const AVFrame* src, AVFrame* dst);
  // `bgr` must be followed by kBgrReadSlack readable bytes.
  void BgrToFrame(const std::uint8_t* bgr, int width, int height, AVFrame* dst);

 private:
  SwsContext* m_ctx = nullptr;
  std::vector<std::uint8_t> m_scratch;
};

// Bytes past the end of a host frame buffer that swscale may read when it
// takes the frame in blocks of pixels.
inline constexpr std::size_t kBgrReadSlack = 64;

class ClipReader {
 public:
  // Opens and surveys a clip; null with one clear line in `error` when it
  // cannot be read, has no picture or no frames.
  static std::unique_ptr<ClipReader> Open(const std::string& path, std::string* error);
  ~ClipReader();

  const ClipInfo& Info() const { return m_info; }
  // Frames the clip lasts at `fps`; a still lasts `stillSeconds`.
  std::int64_t FramesAt(Rational fps, double stillSeconds) const;
  // Sets what the reader delivers: one frame per 1/fps, audio in `audio`.
  void Configure(Rational fps, AudioFormat audio);

  // The decoded frame shown at the next output frame (repeating or dropping
  // frames of the clip's own rate); valid until the next call. False with
  // `error` set when decoding fails.
  bool NextVideo(const AVFrame** frame, std::string* error);
  // Appends `samples` per channel of interleaved signed 16-bit audio;
  // silence where the clip has none.
  bool ReadAudio(std::int16_t* dst, std::int64_t samples, std::string* error);

 private:
  ClipReader() = default;
  bool DecodeVideo(FramePtr* out, std::string* error);
  bool FillAudio(std::int64_t samples, std::string* error);
  bool ReadPacket(int wantStream, std::string* error);

  struct Impl;
  std::unique_ptr<Impl> m_impl;
  ClipInfo m_info;
  std::string m_path;
};

struct OutputOptions {
  std::string codec = "h264";  // "h264" or "ffv1"
  int crf = -1;                // -1: the encoder's default quality
  std::string preset = "veryfast";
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

// Still images: BMP or PNG (any format FFmpeg decodes on input), scaled to
// width x height unless those are 0.
bool ReadImage(const std::string& path, BgrImage* image, std::string* error, int width = 0,
               int height = 0);
// Writes a full 24-bit BMP or PNG, chosen by the name's extension, to `path`.
bool WriteImage(const std::string& path, const std::string& nameForFormat, const BgrImage& image,
                std::string* error);

// 16-bit PCM WAV blocks.
bool ReadWav(const std::string& path, std::vector<std::int16_t>* samples, AudioFormat* format,
             std::string* error);
bool WriteWav(const std::string& path, const std::vector<std::int16_t>& samples,
              AudioFormat format, std::string* error);

// Silences FFmpeg's own log; every reader and writer calls it.
void QuietLibraryLog();

// Text of an FFmpeg error code.
std::string AvError(int code);

}  // namespace dravik::render
