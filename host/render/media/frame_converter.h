// Decoded frames to the host's BGR layout and back, through swscale.
#pragma once

#include <cstdint>
#include <vector>

#include "media/media_frames.h"
#include "placement/fit.h"

struct SwsContext;

namespace dravik::render {

// Converts any decoded frame to BGR bottom-up at the given size (scaling
// when the sizes differ). One converter per thread; it caches its context.
class FrameConverter {
 public:
  FrameConverter();
  ~FrameConverter();
  FrameConverter(const FrameConverter&) = delete;
  FrameConverter& operator=(const FrameConverter&) = delete;
  void ToBgr(const AVFrame* src, std::uint8_t* dst, int width, int height,
             const Framing& framing = {});
  // Converts into `dst`, whose format, width and height are set.
  void ToFrame(const AVFrame* src, AVFrame* dst, const Framing& framing = {});
  // `bgr` must be followed by kBgrReadSlack readable bytes.
  void BgrToFrame(const std::uint8_t* bgr, int width, int height, AVFrame* dst);

 private:
  // `src` cut to `shown`, as a view of its planes (or of a 4:4:4 copy when
  // its format cannot be cut there).
  const AVFrame* Cut(const AVFrame* src, const Rect& shown, AVFrame* view);
  void Scale(const AVFrame* src, std::uint8_t* const planes[4], const int strides[4], int width,
             int height, int dstFormat, bool dstYuv709);

  SwsContext* m_ctx = nullptr;
  SwsContext* m_wideCtx = nullptr;
  FramePtr m_wide;
  std::vector<std::uint8_t> m_scratch, m_bgr;
};

// Bytes past the end of a host frame buffer that swscale may read when it
// takes the frame in blocks of pixels.
inline constexpr std::size_t kBgrReadSlack = 64;

}  // namespace dravik::render
