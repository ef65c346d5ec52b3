// Titles drawn over frames with libavfilter's drawtext.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "media_io.h"

namespace dravik::render {

struct TextItem {
  std::string text;
  int x = 0, y = 0;
  int size = 32;
};

// Draws a fixed set of texts, each on a dark box, over frames of one format
// and size.
class TextOverlay {
 public:
  // Null with `error` set when the filter cannot be built.
  static std::unique_ptr<TextOverlay> Create(int pixelFormat, int width, int height,
                                             const std::vector<TextItem>& items,
                                             std::string* error);
  ~TextOverlay();
  // Draws over `frame` and returns the drawn frame (which may be a new one).
  FramePtr Apply(FramePtr frame, std::string* error);

 private:
  TextOverlay() = default;
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// Escapes text for a drawtext argument inside a filter description.
std::string EscapeDrawtext(const std::string& text);

}  // namespace dravik::render
