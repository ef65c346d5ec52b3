// dravik-render render: runs an effect over two clips (or one, for the
// fades) as a host's timeline does and writes the result.
#include <chrono>
#include <cstdio>

#include "clip_writer.h"
#include "command.h"
#include "module_client.h"
#include "progress.h"
#include "render_job.h"
#include "settings.h"

namespace dravik::render {
namespace {

// Parses the command line, loads and configures one effect, plans where its span falls over the
// clips, then renders the timeline through an encoder into a pending file. Options are checked
// before the effect is created, and inputs are opened and planned before the output is begun, so a
// wrong argument fails before rendering work starts. The effect's placement decides whether clip B
// is opened at all. Frames and sound go from RenderTimeline into an EncodeStage that has taken
// over the writer, and the pending file is committed only after that stage has finished without
// error.
int RunRender(const std::vector<std::string>& argsIn) {
  std::vector<std::string> args = argsIn;
  SettingList settings;
  std::string error;
  // The parsing works on a copy of the arguments, because settings and options are taken out of it
  // step by step. What is left at the end has to be the effect and its clips.
  if (!ExtractSettings(&args, &settings, &error)) return Fail(error);
  std::string out, codec = "h264", crf, preset, still;
  if (!TakeOption(&args, "-o", &out) && !TakeOption(&args, "--output", &out))
    return Fail("render needs an output: -o OUT");
  TakeOption(&args, "--codec", &codec);
  TakeOption(&args, "--crf", &crf);
  TakeOption(&args, "--preset", &preset);
  TakeOption(&args, "--still", &still);
  std::string fpsText;
  Rational fps;
  const bool fixedRate = TakeOption(&args, "--fps", &fpsText);
  if (fixedRate && !ParseRate(fpsText, &fps))
    return Fail("--fps takes a frame rate such as 25, 30000/1001 or 29.97");
  std::string fitText = "pad";
  TakeOption(&args, "--fit", &fitText);
  FitMode fit;
  if (!ParseFitMode(fitText, &fit)) return Fail("--fit takes pad, crop or stretch");
  const bool quiet = TakeFlag(&args, "--quiet");
  const bool stats = TakeFlag(&args, "--stats");
  const bool overwrite = TakeOverwrite(&args);
  // Known options are gone by now, so whatever still starts with a dash was not recognised. A lone
  // "-" has size 1 and passes as a positional argument.
  for (const std::string& a : args) {
    if (a.size() > 1 && a[0] == '-') return Fail("unknown option '" + a + "'");
  }
  if (args.size() < 2 || args.size() > 3) return Fail("usage: dravik-render render EFFECT A B -o OUT");
  if (!CheckOutput(out, {{"A", args[1]}, {"B", args.size() > 2 ? args[2] : ""}}, overwrite, &error))
    return Fail(error);

  OutputOptions options;
  options.codec = codec;
  if (!preset.empty()) options.preset = preset;
  if (!crf.empty()) {
    double v;
    // The range tests stand before the cast, so only values from 0 to 51 reach it. 23 equals its
    // integer part and passes; 23.5 becomes 23, differs, and is refused.
    if (!ParseNumber(crf, &v) || v < 0 || v > 51 || v != static_cast<int>(v))
      return Fail("--crf takes a whole number from 0 to 51");
    options.crf = static_cast<int>(v);
  }
  double stillSeconds = 5.0;
  if (!still.empty() && (!ParseNumber(still, &stillSeconds) || stillSeconds <= 0))
    return Fail("--still takes a positive number of seconds");

  ComPtr<IDRVideoEffectPlugin> effect;
  if (FAILED(CreateEffect(args[0], &effect, &error))) return Fail(error);
  // Settings go in before the placement is read, so one that changes the span, such as a duration,
  // is already counted when the timeline is planned.
  if (!settings.empty() && !ApplySettings(effect.Get(), settings, &error)) return Fail(error);
  EffectPlacement placement;
  if (!QueryPlacement(effect.Get(), &placement, &error)) return Fail(error);
  placement.durationSetting = DurationSetting(effect.Get());
  if (placement.twoClip && args.size() < 3)
    return Fail(args[0] + " runs over two clips: give A and B");

  RenderInputs in;
  // A fade gets a null path even when a third argument was given, so in.b stays unset and counts
  // as 0 frames in the plan below.
  const std::string* pathB = placement.twoClip ? &args[2] : nullptr;
  if (!OpenInputs(args[1], pathB, &in, &error, fit)) return Fail(error);
  options.pixelAspect = in.sar;
  // One rate for every clip, in place of the one the clips suggest.
  if (fixedRate) in.fps = fps;
  Timeline timeline;
  // The lengths are counted at in.fps, so a fixed rate must already have replaced the suggested
  // one here, or the plan and the writer would disagree on the rate.
  if (!PlanTimeline(placement, in.a->FramesAt(in.fps, stillSeconds),
                    in.b ? in.b->FramesAt(in.fps, stillSeconds) : 0, in.fps, &timeline, &error))
    return Fail(error);

  PendingOutput pending;
  if (!pending.Begin(out, &error)) return Fail(error);
  // The bytes go to the temporary path, while the final name is passed along because the container
  // is chosen from it.
  auto writer = ClipWriter::Open(pending.TempPath(), out, in.width, in.height, in.fps, in.audio,
                                 options, &error);
  if (!writer) return Fail(error);

  const auto started = std::chrono::steady_clock::now();
  // The counters and the bar are declared outside the block below because the stage keeps using
  // them through a pointer and a reference; they have to outlive it.
  StageStats st;
  ProgressBar bar(timeline.outputFrames, !quiet);
  bool ok;
  {
    // The writer moves into the stage, and the stage's scope closes before Commit, so nothing is
    // encoding any more when the file takes its final name.
    EncodeStage stage(std::move(writer), &st, [&](std::int64_t done) { bar.Update(done); });
    RenderRequest rq;
    rq.effect = effect.Get();
    rq.a = in.a.get();
    rq.b = in.b.get();
    rq.framingB = in.framingB;
    rq.timeline = timeline;
    rq.audio = in.audio;
    ok = RenderTimeline(rq, &stage, &st, &error);
    if (ok) {
      // Finish can fail too, and its result replaces ok, so an error while completing the file
      // also prevents the commit.
      ok = stage.Finish(&error);
    } else {
      stage.Abort();
    }
  }
  bar.Done();
  if (!ok || !pending.Commit(&error)) return Fail(error);
  if (stats) {
    // The clock started after the writer was opened and is read after the commit: opening the
    // inputs is left out, finishing the file is included.
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::fputs(FormatStats(st, wall).c_str(), stderr);
  }
  return 0;
}

const Command kRender(
    "render",
    {"render EFFECT A [B] -o OUT [--set NAME=VALUE ...] [-y] [--fit pad|crop|stretch] "
     "[--fps RATE] [--codec h264|ffv1] [--vcodec NAME] [--acodec NAME] [--preset P] [--crf N] "
     "[--bitrate RATE] [--format NAME] [--still SECONDS] [--quiet] [--stats]",
     "renders an effect over clips A and B (only A for the fades)",
     "Runs EFFECT over clips A and B as a host's timeline does and writes the result "
     "to OUT: A plays, the effect's span overlaps the end of A with the start of B, and "
     "B plays on. The fades (FadeIn, FadeOut) take A alone. B is brought to A's frame "
     "size and rate.\n"
     "A and B are any video or picture FFmpeg reads. A still image lasts 5 s (--still), "
     "at 30 fps when no clip sets the rate. OUT's extension picks the container "
     "(.mp4, .mkv, .mov, ...); FFV1 is stored only in .mkv. 'dravik-render settings "
     "EFFECT' lists the settings --set takes.",
     {
         {"-o OUT, --output OUT", "the file to write (required); - writes to standard output, "
                                  "in the container --format names"},
         {"-y, --overwrite", "replace OUT when it exists (default: refuse)"},
         {"--set NAME=VALUE", "a setting typed into the effect's dialog, as often as needed "
                              "(default: the effect's own)"},
         {"--fit pad|crop|stretch", "how a B of another shape fills A's frame (default pad: "
                                    "all of B, black bars)"},
         {"--fps RATE", "output frame rate: 25, 30000/1001, 29.97 (default: clip A's)"},
         {"--codec h264|ffv1", "short form of --vcodec: H.264 (default) or lossless FFV1 "
                               "(needs .mkv)"},
         {"--vcodec NAME", "any libavcodec video encoder by name (default libx264)"},
         {"--acodec NAME", "any libavcodec audio encoder by name (default: AAC, or PCM "
                           "with ffv1)"},
         {"--preset P", "encoder preset, e.g. ultrafast, medium, slow (default veryfast)"},
         {"--crf N", "constant quality, 0 (best) to 51 (default: the encoder's, 23 for "
                     "libx264)"},
         {"--bitrate RATE", "target bit rate instead of a quality: 8M, 2500k (default: none)"},
         {"--format NAME", "container by FFmpeg's name, for -o -: matroska, mpegts, nut "
                           "(default: from OUT's extension)"},
         {"--still SECONDS", "how long a still image lasts (default 5)"},
         {"--quiet", "no progress bar (default: a bar when standard error is a terminal)"},
         {"--stats", "at the end, the time each stage took: decode, convert, effect, "
                     "encode (default: off)"},
         {"-h, --help", "this help"},
     },
     "dravik-render render CrossFade a.mp4 b.mp4 -o out.mp4 --set duration=1.5"},
    RunRender);

}  // namespace
}  // namespace dravik::render
