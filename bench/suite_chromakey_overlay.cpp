// Chroma key: clip A scaled by the progress, up out of black. (The overlay
// does no frame work at all and has no case.)
#include "chromakey_overlay/kernels.h"
#include "suite_support.h"

namespace dravik::bench::suite {
namespace {

const bool registered = [] {
  // The effect scales by the progress, which is a fade in from black:
  // FFmpeg's fade filter is its nearest peer.
  AddFrameCase({"ChromaKey", "Scale", 1, "fade.in", false,
                [](const std::uint8_t* a, const std::uint8_t*, std::uint8_t* out, FrameSize s) {
                  chromakey::ScaleBytes(a, out, static_cast<std::size_t>(s.width) * s.height * 3,
                                        static_cast<double>(kProgress));
                },
                [](const std::uint8_t* a, const std::uint8_t*, std::uint8_t* out, FrameSize s) {
                  chromakey::reference::ScaleBytes(a, out, static_cast<std::size_t>(s.width) * s.height * 3,
                                                   static_cast<double>(kProgress));
                }});
  return true;
}();

}  // namespace
}  // namespace dravik::bench::suite
