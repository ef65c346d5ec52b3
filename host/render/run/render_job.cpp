/*
 * Opens one or two clips, settles the frame rate, size and sound they share, and works out how
 * much memory a render of them will hold. OpenInputs fills the RenderInputs that the other two
 * functions read, so it has to succeed first. PlanRenderMemory gets the demand from RenderDemand,
 * passes it to PlanMemory with the budget, and writes any encoder thread limit back into the
 * options.
 */
#include "run/render_job.h"

#include "media/clip_writer.h"
#include "run/pipeline.h"

namespace dravik::render {

bool OpenInputs(const std::string& pathA, const std::string* pathB, RenderInputs* in,
                std::string* error, FitMode fit) {
  in->pathA = pathA;
  in->pathB = pathB ? *pathB : "";
  if (pathB && !ClipReader::Probe(*pathB, error)) return false;
  in->a = ClipReader::Open(pathA, error);
  if (!in->a) return false;
  if (pathB) {
    in->b = ClipReader::Open(*pathB, error);
    if (!in->b) return false;
  }
  const ClipInfo& a = in->a->Info();
  // Clip A sets the frame rate, unless it is a still and B is not.
  in->fps = a.fps;
  // in->b is null for a one-clip render, so it is tested before Info() is read. A still A with a
  // 25 fps B gives 25; with a still B, or none, it gives 30/1.
  if (a.still) in->fps = in->b && !in->b->Info().still ? in->b->Info().fps : Rational{30, 1};
  in->width = a.width;
  in->a->FitInto(a.width, a.height, a.sar, fit);
  in->height = a.height;
  in->sar = a.sar;
  if (in->b) {
    const ClipInfo& b = in->b->Info();
    // framingB comes from the same target size, pixel shape and fit that B's reader gets on the
    // next line, so the two have to change together.
    in->framingB = FitPicture(b.width, b.height, b.sar, a.width, a.height, a.sar, fit);
    in->b->FitInto(a.width, a.height, a.sar, fit);
  }
  if (a.hasAudio) {
    in->audio = a.audio;
    in->soundFrom = pathA;
  } else if (in->b && in->b->Info().hasAudio) {
    in->audio = in->b->Info().audio;
    // Dereferencing pathB relies on in->b being set only where pathB is non-null, so `in` must
    // arrive without a reader in b.
    in->soundFrom = *pathB;
  } else {
    // No sound in, no sound out: a silent track would only stop formats
    // without sound (GIF, Y4M) from being written.
    in->audio.channels = 0;
  }
  return true;
}

bool RenderDemand(const RenderInputs& in, const std::string& out, const OutputOptions& options,
                  MemoryDemand* demand, std::string* error) {
  EncoderFootprint fp;
  if (!ClipWriter::Footprint(out, out, in.width, in.height, options, &fp, error)) return false;
  MemoryDemand d;
  for (const auto& [reader, name] : {std::pair{in.a.get(), &in.pathA}, std::pair{in.b.get(), &in.pathB}}) {
    if (!reader) continue;
    d.clips.push_back(ClipDemand{*name, reader->Info().width, reader->Info().height,
                                 reader->DecodedFrameBytes(), reader->DecoderFrames()});
  }
  // Three bytes a pixel, widened to 64 bits before multiplying so that a large size cannot
  // overflow int: 1920x1080 gives 6,220,800.
  d.hostFrameBytes = 3ull * static_cast<std::uint64_t>(in.width) * static_cast<std::uint64_t>(in.height);
  d.outputFrameBytes = fp.inputFrameBytes;
  d.encoder = EncoderDemand{fp.frameBytes, fp.fixedFrames, fp.framesPerThread, fp.threads};
  // As many as the render will run (RenderRequest's default).
  d.converters = DefaultConverters();
  *demand = std::move(d);
  return true;
}

bool PlanRenderMemory(const RenderInputs& in, const std::string& out, std::uint64_t budget,
                      OutputOptions* options, MemoryPlan* plan, std::string* error) {
  MemoryDemand demand;
  if (!RenderDemand(in, out, *options, &demand, error) || !PlanMemory(demand, budget, plan, error)) return false;
  // A planned count of 0 leaves the caller's own limit in place.
  if (plan->encoderThreads > 0) options->maxEncoderThreads = plan->encoderThreads;
  return true;
}

}  // namespace dravik::render
