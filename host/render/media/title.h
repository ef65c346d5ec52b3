// Titles drawn over frames with libavfilter's drawtext.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "media/media_frames.h"

namespace dravik::render {

struct TextItem {
  std::string text;
  int x = 0, y = 0;
  int size = 32;
};

// Draws a fixed set of texts, each on a dark box, over frames of one format
// and size: with drawtext when FFmpeg has it and finds a font, else in a
// plain built-in face.
class TextOverlay {
 public:
  // Falls back to the built-in face when drawtext cannot be set up.
  static std::unique_ptr<TextOverlay> Create(int pixelFormat, int width, int height,
                                             const std::vector<TextItem>& items,
                                             std::string* error);
  ~TextOverlay();
  // Draws over `frame` and returns the drawn frame (which may be a new one).
  FramePtr Apply(FramePtr frame, std::string* error);

 private:
  TextOverlay() = default;
  struct Impl;
  static bool BuildFilter(Impl* impl, int pixelFormat, int width, int height,
                          const std::vector<TextItem>& items, std::string* error);
  std::unique_ptr<Impl> m_impl;
};

// The built-in face: draws over packed RGB or planar YUV frames.
void DrawSimpleText(AVFrame* frame, const std::vector<TextItem>& items);

// Escapes text for a drawtext argument inside a filter description.
std::string EscapeDrawtext(const std::string& text);

}  // namespace dravik::render
