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

int RunRender(const std::vector<std::string>& argsIn) {
  std::vector<std::string> args = argsIn;
  SettingList settings;
  std::string error;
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
  const bool quiet = TakeFlag(&args, "--quiet");
  const bool stats = TakeFlag(&args, "--stats");
  for (const std::string& a : args) {
    if (a.size() > 1 && a[0] == '-') return Fail("unknown option '" + a + "'");
  }
  if (args.size() < 2 || args.size() > 3) return Fail("usage: dravik-render render EFFECT A B -o OUT");

  OutputOptions options;
  options.codec = codec;
  if (!preset.empty()) options.preset = preset;
  if (!crf.empty()) {
    double v;
    if (!ParseNumber(crf, &v) || v < 0 || v > 51 || v != static_cast<int>(v))
      return Fail("--crf takes a whole number from 0 to 51");
    options.crf = static_cast<int>(v);
  }
  double stillSeconds = 5.0;
  if (!still.empty() && (!ParseNumber(still, &stillSeconds) || stillSeconds <= 0))
    return Fail("--still takes a positive number of seconds");

  ComPtr<IDRVideoEffectPlugin> effect;
  if (FAILED(CreateEffect(args[0], &effect, &error))) return Fail(error);
  if (!settings.empty() && !ApplySettings(effect.Get(), settings, &error)) return Fail(error);
  EffectPlacement placement;
  if (!QueryPlacement(effect.Get(), &placement, &error)) return Fail(error);
  if (placement.twoClip && args.size() < 3)
    return Fail(args[0] + " runs over two clips: give A and B");

  RenderInputs in;
  const std::string* pathB = placement.twoClip ? &args[2] : nullptr;
  if (!OpenInputs(args[1], pathB, &in, &error)) return Fail(error);
  // One rate for every clip, in place of the one the clips suggest.
  if (fixedRate) in.fps = fps;
  Timeline timeline;
  if (!PlanTimeline(placement, in.a->FramesAt(in.fps, stillSeconds),
                    in.b ? in.b->FramesAt(in.fps, stillSeconds) : 0, in.fps, &timeline, &error))
    return Fail(error);

  PendingOutput pending;
  if (!pending.Begin(out, &error)) return Fail(error);
  auto writer = ClipWriter::Open(pending.TempPath(), out, in.width, in.height, in.fps, in.audio,
                                 options, &error);
  if (!writer) return Fail(error);

  const auto started = std::chrono::steady_clock::now();
  StageStats st;
  ProgressBar bar(timeline.outputFrames, !quiet);
  bool ok;
  {
    EncodeStage stage(std::move(writer), &st, [&](std::int64_t done) { bar.Update(done); });
    RenderRequest rq;
    rq.effect = effect.Get();
    rq.a = in.a.get();
    rq.b = in.b.get();
    rq.timeline = timeline;
    rq.audio = in.audio;
    ok = RenderTimeline(rq, &stage, &st, &error);
    if (ok) {
      ok = stage.Finish(&error);
    } else {
      stage.Abort();
    }
  }
  bar.Done();
  if (!ok || !pending.Commit(&error)) return Fail(error);
  if (stats) {
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::fputs(FormatStats(st, wall).c_str(), stderr);
  }
  return 0;
}

const Command kRender("render",
                      "render EFFECT A B -o OUT [--set NAME=VALUE ...] [--codec h264|ffv1] "
                      "[--crf N] [--preset P] [--still S] [--quiet] [--stats]",
                      "renders an effect over clips A and B (only A for the fades)", RunRender);

}  // namespace
}  // namespace dravik::render
