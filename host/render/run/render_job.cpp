#include "run/render_job.h"

namespace dravik::render {

bool OpenInputs(const std::string& pathA, const std::string* pathB, RenderInputs* in,
                std::string* error, FitMode fit) {
  in->a = ClipReader::Open(pathA, error);
  if (!in->a) return false;
  if (pathB) {
    in->b = ClipReader::Open(*pathB, error);
    if (!in->b) return false;
  }
  const ClipInfo& a = in->a->Info();
  // Clip A sets the frame rate, unless it is a still and B is not.
  in->fps = a.fps;
  if (a.still) in->fps = in->b && !in->b->Info().still ? in->b->Info().fps : Rational{30, 1};
  in->width = a.width;
  in->height = a.height;
  in->sar = a.sar;
  if (in->b) {
    const ClipInfo& b = in->b->Info();
    in->framingB = FitPicture(b.width, b.height, b.sar, a.width, a.height, a.sar, fit);
  }
  if (a.hasAudio) {
    in->audio = a.audio;
  } else if (in->b && in->b->Info().hasAudio) {
    in->audio = in->b->Info().audio;
  } else {
    // No sound in, no sound out: a silent track would only stop formats
    // without sound (GIF, Y4M) from being written.
    in->audio.channels = 0;
  }
  return true;
}

}  // namespace dravik::render
