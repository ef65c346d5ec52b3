// What the clip reader, the clip writer and the still files share: the
// audio format, owned FFmpeg frames, pictures in the host's layout and the
// words for FFmpeg's failures.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "placement/timeline.h"

struct AVFrame;

namespace dravik::render {

struct AudioFormat {
  int sampleRate = 48000;
  int channels = 2;
  // Which channels, as FFmpeg's channel mask (AV_CH_*); 0 when the clip
  // does not say, taken as the usual layout for the count.
  std::uint64_t layout = 0;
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
  Rational sar{1, 1};  // a pixel's shown width over its height
  std::vector<std::uint8_t> bytes;
  std::uint8_t* Pixel(int x, int y) { return &bytes[3 * (static_cast<std::size_t>(y) * width + x)]; }
};

// Silences FFmpeg's own log; every reader and writer calls it.
void QuietLibraryLog();

// Text of an FFmpeg error code.
std::string AvError(int code);

// An FFmpeg failure on a file in words a user understands, naming the file
// and, when `atSeconds` is not negative, the time in the clip where it
// happened: "clip.mp4 is damaged or uses a feature this FFmpeg cannot
// decode (at 00:00:03.2)". Every reader and writer message goes through it.
std::string MediaError(const std::string& path, int code, double atSeconds = -1,
                       bool writing = false);

}  // namespace dravik::render
