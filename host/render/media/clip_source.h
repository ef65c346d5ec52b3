// Clips made from FFmpeg's own test sources (libavfilter's testsrc2,
// mandelbrot, sine, ...): the demo's material and the tests' fixtures.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "media/clip_writer.h"

namespace dravik::render {

struct SourceSpec {
  std::string video = "testsrc2";  // a libavfilter video source with its options
  std::string audio;               // an audio source, or "" for a clip without sound
  int width = 320;
  int height = 240;
  Rational fps{30, 1};
  std::int64_t frames = 30;
  AudioFormat audioFormat;
};

// Pulls frames and their audio blocks out of source filters.
class FilterSource {
 public:
  static std::unique_ptr<FilterSource> Open(const SourceSpec& spec, std::string* error);
  ~FilterSource();
  // The next picture and `samples` per channel of its sound.
  bool Next(FramePtr* video, std::vector<std::int16_t>* audio, std::int64_t samples,
            std::string* error);

 private:
  FilterSource() = default;
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// Writes `spec` as a clip to `path` (format from `nameForFormat`).
bool WriteSourceClip(const std::string& path, const std::string& nameForFormat,
                     const SourceSpec& spec, const OutputOptions& options, std::string* error);

}  // namespace dravik::render
