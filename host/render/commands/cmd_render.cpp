// dravik-render render: runs an effect over two clips (or one, for the
// fades) as a host's timeline does and writes the result.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>

#include "cli/command.h"
#include "cli/option_values.h"
#include "cli/output_file.h"
#include "dravik/platform/files.h"
#include "dravik/platform/library.h"
#include "media/clip_writer.h"
#include "placement/decimal.h"
#include "plugins/effect_placement.h"
#include "plugins/module_client.h"
#include "plugins/settings.h"
#include "run/pipeline.h"
#include "run/progress.h"
#include "run/render_job.h"

namespace dravik::render {
namespace {

// Compares without regard to ASCII case, so TITLE and title are one tag. The sizes are compared
// first because std::equal would otherwise run past the end of a shorter b. The casts are needed
// because tolower is undefined for negative char values.
bool SameKey(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Works in stages, cheapest first: read and check the options, create the effect, open and trim
// the clips, plan memory and timeline, open the writer, then run the pipeline and put the output
// in place. Most mistakes are thus reported before a clip is opened, and none of the output exists
// until the plans have succeeded.
int RunRender(const Arguments& line) {
  const std::vector<std::string>& args = line.positional;
  // A bare render gets the usage text. With a clip or an output given, the checks below can name
  // what exactly is wrong.
  if (args.empty() && !line.Has("-o")) return FailUsage("render");
  SettingList settings;
  std::string error;
  // The settings are merely split here, since there is no effect yet to apply them to;
  // ApplySettings does that further down.
  if (!ParseSettings(line.All("--set"), &settings, &error)) return BadUsage(error);
  std::string out, crf, bitrate, still;
  OutputOptions options;
  if (!line.Get("-o", &out)) return BadUsage("render needs an output: -o OUT");
  line.Get("--codec", &options.codec);
  line.Get("--vcodec", &options.vcodec);
  line.Get("--acodec", &options.acodec);
  line.Get("--crf", &crf);
  line.Get("--bitrate", &bitrate);
  line.Get("--preset", &options.preset);
  line.Get("--format", &options.format);
  line.Get("--still", &still);
  line.Get("--pix-fmt", &options.pixelFormat);
  Tags metadata;
  for (const std::string& item : line.All("--metadata")) {
    const std::size_t eq = item.find('=');
    // The first equals sign divides key from value, so comment=a=b sets comment to a=b. An empty
    // value is accepted and means removal later, but an empty key is refused.
    if (eq == std::string::npos || eq == 0)
      return BadUsage("--metadata takes KEY=VALUE, not '" + item + "'");
    metadata.emplace_back(item.substr(0, eq), item.substr(eq + 1));
  }
  std::uint64_t budget = 0;
  if (!MemoryOption(line, &budget, &error)) return BadUsage(error);
  std::string fpsText;
  Rational fps;
  // The rate is checked here but put into the inputs after they are opened and the memory is
  // planned, because opening them fills in the rate the clips suggest.
  const bool fixedRate = line.Get("--fps", &fpsText);
  if (fixedRate && !ParseRate(fpsText, &fps))
    return BadUsage("--fps takes a frame rate above 0 and up to 1000 such as 25, 30000/1001 or 29.97, not '" +
                    Shortened(fpsText) + "'");
  FitMode fit;
  if (!FitOption(line, &fit, &error)) return BadUsage(error);
  const bool quiet = line.Has("--quiet");
  const bool stats = line.Has("--stats");
  const bool overwrite = line.Has("-y");
  // Past this line args[1] exists, and args[2] exists just when three were given. The code below
  // indexes on that ground.
  if (args.size() < 2 || args.size() > 3) return FailUsage("render");
  auto standardInput = [](const std::string& path) { return path == "-" || path == "pipe:0" || path == "pipe:"; };
  // Standard input is one stream that can be read once, so two readers would each get part of it.
  if (args.size() > 2 && standardInput(args[1]) && standardInput(args[2]))
    return BadUsage("A and B cannot both be standard input: give one of them as a file or a FIFO");
  // The inputs go along so that the output can be checked against them; an absent B is passed as
  // an empty path.
  if (!CheckOutput(out, {{"A", args[1]}, {"B", args.size() > 2 ? args[2] : ""}}, overwrite, &error))
    return Fail(error);

  if (!crf.empty()) {
    // Its range depends on the encoder, which the writer checks.
    double v = 0;
    // Filled in beforehand for a number that parses but is not whole: 23.5 becomes 23 as an
    // integer, the two differ, and this message is shown.
    std::string crfError = "--crf takes a whole number, such as 23, not '" + Shortened(crf) + "'";
    if (!ParseNumber("--crf", crf, -1e300, 1e300, "a whole number, such as 23", &v, &crfError) ||
        v != static_cast<int>(v))
      return BadUsage(crfError);
    if (v < 0 || v > 1000)
      return BadUsage("--crf takes 0 (best) or more: up to 51 for x264 and x265, 63 for VP9 and AV1");
    options.crf = static_cast<int>(v);
  }
  // An empty string stands for an option that was not given, here as for --crf and --still.
  if (!bitrate.empty() && !ParseBitRate(bitrate, &options.bitrate))
    return BadUsage("--bitrate takes bits a second, such as 8M, 2500k or 800000");
  double stillSeconds = 5.0;
  // A day of one picture is more than any timeline asks; the frame counts
  // stay far inside 64 bits at any rate.
  if (!still.empty() && !ParseNumber("--still", still, 1e-9, 86400,
                                     "a positive number of seconds up to 86400", &stillSeconds, &error))
    return BadUsage(error);
  // Where the span lies and what of each clip is used; a day is more than
  // any timeline asks, as for --still.
  UserPlacement place;
  // One buffer shared by the options below. Its content counts just inside the branch where Get
  // has returned true.
  std::string text;
  if (line.Get("--at", &text) &&
      !ParseNumber("--at", text, 0, 86400, "the seconds on A where the span starts, such as 2.5",
                   &place.at, &error))
    return BadUsage(error);
  if (line.Get("--after", &text)) {
    if (text != "a" && text != "b")
      return BadUsage("--after takes a or b (the clip that plays on after the span), not '" + text + "'");
    place.afterA = text == "a";
  }
  // One entry for each clip, A first, holding the option names and the values read for them. The
  // order matters, since trims[0] and trims[1] are later used by index.
  struct Trim {
    const char* start;
    const char* length;
    // Not-a-number marks a length that was not given. No typed value can be mistaken for it, as
    // ParseNumber is held to the range from 1e-9 to 86400.
    double from = 0, seconds = std::nan("");
  } trims[] = {{"--a-start", "--a-length"}, {"--b-start", "--b-length"}};
  for (Trim& t : trims) {
    if (line.Get(t.start, &text) &&
        !ParseNumber(t.start, text, 0, 86400, "seconds from the clip's start", &t.from, &error))
      return BadUsage(error);
    if (line.Get(t.length, &text) &&
        !ParseNumber(t.length, text, 1e-9, 86400, "a positive number of seconds", &t.seconds, &error))
      return BadUsage(error);
  }

  // --threads bounds every stage: FFmpeg's decoders and encoder, the
  // converters and the module's own threads, which it takes from
  // DRAVIK_THREADS when it loads (here, with the first effect made).
  int threads = 0;
  // Without the option threads stays 0, which the later code reads as no limit; hence the tests
  // for threads > 0 further down.
  if (line.Get("--threads", &text)) {
    double n = 0;
    if (!ParseNumber("--threads", text, 1, 256, "a whole number of threads from 1 to 256", &n, &error))
      return BadUsage(error);
    // The parser accepts fractions, so 2.5 passes its range and is caught here, because its floor
    // is 2.
    if (n != std::floor(n)) return BadUsage("--threads takes a whole number of threads, not '" + text + "'");
    threads = static_cast<int>(n);
    if (!platform::SetEnvironmentValue("DRAVIK_THREADS", std::to_string(threads)))
      return Fail("cannot set DRAVIK_THREADS for the module");
    // A setting of the class, not of one reader, so it has to be made before OpenInputs creates
    // the readers.
    ClipReader::SetDecoderThreads(threads);
  }

  ComPtr<IDRVideoEffectPlugin> effect;
  if (FAILED(CreateEffect(args[0], &effect, &error))) return Fail(error);
  // Settings go in before the placement is queried, so that the effect answers with the user's
  // values in force, such as a duration given with --set.
  if (!settings.empty() && !ApplySettings(effect.Get(), settings, &error)) return Fail(error);
  EffectPlacement placement;
  if (!QueryPlacement(effect.Get(), &placement, &error)) return Fail(error);
  placement.durationSetting = DurationSetting(effect.Get());
  // How many clips are needed is known from the effect alone, which is why this is not part of the
  // earlier count of arguments.
  if (placement.twoClip && args.size() < 3)
    return BadUsage(args[0] + " runs over two clips: give A and B");
  // Refused, not ignored: a B the output would not show is a mistake.
  if (!placement.twoClip && args.size() > 2)
    return BadUsage(args[0] + " runs over clip A alone: give A without " + args[2]);

  RenderInputs in;
  // Null tells OpenInputs that there is no B. From then on in.b is null for a one-clip effect, and
  // the code below tests it before each use.
  const std::string* pathB = placement.twoClip ? &args[2] : nullptr;
  if (!OpenInputs(args[1], pathB, &in, &error, fit)) return Fail(error);
  // Trimming comes before the frames are counted for the timeline, so the plan is made from what
  // is used of each clip, not from its full length.
  if (!in.a->Trim(trims[0].from, trims[0].seconds, "--a-start", &error) ||
      (in.b && !in.b->Trim(trims[1].from, trims[1].seconds, "--b-start", &error)))
    return Fail(error);
  if (!in.b && (line.Has("--b-start") || line.Has("--b-length") || line.Has("--after")))
    return BadUsage(args[0] + " runs over clip A alone: --b-start, --b-length and --after have no B");
  // Zero channels stands for no sound, and both the writer and the render request get this same
  // audio description.
  if (line.Has("-an")) in.audio.channels = 0;
  // Interlaced pictures scaled into a progressive output would comb.
  ClipReader::Deinterlace deinterlace = ClipReader::Deinterlace::Auto;
  if (line.Get("--deinterlace", &text)) {
    if (text == "on") deinterlace = ClipReader::Deinterlace::On;
    else if (text == "off") deinterlace = ClipReader::Deinterlace::Off;
    else if (text != "auto")
      return BadUsage("--deinterlace takes auto, on or off, not '" + text + "'");
  }
  // For a one-clip effect args.back() is A's path again, but the clip beside it is null and the
  // pair is skipped.
  for (const auto& [path, clip] : {std::pair{args[1], in.a.get()}, std::pair{args.back(), in.b.get()}}) {
    // The order of the tests matters: SetDeinterlace has to be called for each clip in every mode,
    // and its result then decides about the note. With On the user asked for it, so nothing is
    // said.
    if (!clip || !clip->SetDeinterlace(deinterlace) || deinterlace == ClipReader::Deinterlace::On) continue;
    std::fprintf(stderr, "note: %s is interlaced (%s): deinterlaced (--deinterlace off keeps the "
                         "fields)\n", path.c_str(), clip->Info().fieldOrder.c_str());
  }
  options.soundFrom = in.soundFrom;
  options.pixelAspect = in.sar;
  // As the ffmpeg CLI does: the first input's tags, chapters and chroma
  // layout; --metadata sets a tag (an empty value removes it).
  options.sourcePixelFormat = in.a->Info().pixelFormat;
  options.metadata = in.a->Info().metadata;
  // Each key is first removed and then added again. If A carries TITLE=Old, title=New leaves just
  // title=New, and title= leaves no title. When a key is given twice the later one wins, because
  // it erases the earlier.
  for (const auto& [key, value] : metadata) {
    // Keys are one in any case: Matroska spells them in capitals.
    std::erase_if(options.metadata.global, [&](const auto& tag) { return SameKey(tag.first, key); });
    if (!value.empty()) options.metadata.global.emplace_back(key, value);
  }
  // Before any picture is decoded: a declared size the budget cannot hold
  // ends the run here, not in the kernel's out-of-memory killer.
  MemoryPlan memory;
  // The limit is set before planning so that the plan can count on it, and applied again
  // afterwards because the plan may change the options it is given.
  if (threads > 0) options.maxEncoderThreads = threads;
  if (!PlanRenderMemory(in, out, budget, &options, &memory, &error)) return Fail(error);
  // Takes the smaller of the two: with --threads 8, a plan that allows 4 encoder threads keeps 4,
  // and one that allows 12 is cut to 8.
  if (threads > 0) options.maxEncoderThreads = std::min(options.maxEncoderThreads, threads);
  // One rate for every clip, in place of the one the clips suggest.
  if (fixedRate) in.fps = fps;
  // Both names by which the effect can be given are tested, in any case of letters.
  const bool watermark = SameKey(args[0], "Watermark") || SameKey(args[0], "VideoWatermark");
  for (const auto& [path, clip] : {std::pair{args[1], in.a.get()}, std::pair{args.back(), in.b.get()}}) {
    // Applies to B alone, the clip laid over A. The continue keeps the general warning below from
    // being printed for the same clip as well.
    if (clip && clip == in.b.get() && watermark && clip->Info().alpha) {
      // Said once, as what the effect does, not as something lost.
      std::fprintf(stderr, "note: the watermark, as it is defined, blends the whole of %s with one "
                           "opacity: its alpha channel is not used\n", path.c_str());
      continue;
    }
    // An empty text means there is nothing to report, which also covers the missing B of a
    // one-clip effect.
    const std::string dropped = clip ? DroppedWarning(path, clip->Info()) : "";
    if (!dropped.empty()) std::fprintf(stderr, "%s\n", dropped.c_str());
  }
  Timeline timeline;
  // Both lengths are counted in frames at the output rate, whatever rate the clips have. A missing
  // B counts as 0 frames.
  if (!PlanTimeline(placement, in.a->FramesAt(in.fps, stillSeconds),
                    in.b ? in.b->FramesAt(in.fps, stillSeconds) : 0, in.fps, &timeline, &error, place))
    return Fail(error);
  // A's chapters as the output shows A: from its start, within what is used.
  const double aSeconds = static_cast<double>(timeline.aFrames) * in.fps.den / in.fps.num;
  std::vector<Chapter> chapters;
  // Chapters are moved to the trimmed clip's time and those outside it dropped. With --a-start 10
  // and 20 seconds in use, a chapter from 12 to 45 becomes 2 to 20, one from 2 to 8 ends at -2 and
  // is dropped, and one from 40 to 50 would start at 30 and is dropped too.
  for (Chapter c : options.metadata.chapters) {
    c.start -= trims[0].from;
    c.end = std::min(c.end - trims[0].from, aSeconds);
    if (c.end > 0 && c.start < aSeconds) chapters.push_back(std::move(c));
  }
  options.metadata.chapters = std::move(chapters);

  // Standard output is written as it goes: no temporary file to rename.
  const bool toStdout = IsStandardOutput(out);
  PendingOutput pending;
  // The output is written under a temporary name that takes its final place at Commit, so a failed
  // render does not put a broken file where the user expects a good one.
  if (!toStdout && !pending.Begin(out, &error, overwrite)) return Fail(error);
  // The writer gets two names: the path it writes to, and the output as the user gave it, which
  // still has its own extension.
  auto writer = ClipWriter::Open(toStdout ? out : pending.TempPath(), out, in.width, in.height, in.fps,
                                 in.audio, options, &error);
  if (!writer) return Fail(error);
  for (const std::string& note : writer->Notes()) std::fprintf(stderr, "warning: %s\n", note.c_str());

  const auto started = std::chrono::steady_clock::now();
  StageStats st;
  ProgressBar bar(timeline.outputFrames, !quiet);
  // Declared outside the block because the result is needed after the stage is gone. The block
  // ends the life of the stage, and with it the writer it owns, before Commit puts the file in
  // place.
  bool ok;
  {
    // The stage takes over the writer, so writer is empty after this. The progress callback holds
    // a reference to bar, which therefore has to be declared before the stage and outlive it.
    EncodeStage stage(std::move(writer), &st, [&](std::int64_t done) { bar.Update(done); },
                      QueueDepths{memory.decodeDepth, memory.encodeDepth});
    RenderRequest rq;
    // The request borrows plain pointers. The effect and both clips are owned by this function and
    // stay alive until the run is over.
    rq.effect = effect.Get();
    rq.a = in.a.get();
    rq.b = in.b.get();
    rq.framingB = in.framingB;
    rq.timeline = timeline;
    rq.audio = in.audio;
    // The same planned depths as the encoding stage has; larger ones would take more memory than
    // the plan allowed.
    rq.depths = QueueDepths{memory.decodeDepth, memory.encodeDepth};
    if (threads > 0) rq.converters = std::min(rq.converters, threads);
    // As the ffmpeg CLI: the first Ctrl+C ends the output cleanly with
    // what is done, a second aborts and removes it. To standard output the
    // stream so far is ended the same way.
    platform::FinishOnFirstInterrupt();
    // The stop test can be called many times after an interrupt, and this flag keeps the message
    // to one. It lives outside the lambda, which refers to it.
    bool told = false;
    rq.stop = [&] {
      if (!platform::InterruptRequested()) return false;
      if (!told) {
        told = true;
        // Closes the progress bar before the message is printed. Done is called once more after
        // the block, so it has to bear a second call.
        bar.Done();
        std::fprintf(stderr, "dravik-render: interrupted: finishing %s with the frames done "
                             "(Ctrl+C again aborts and removes it)\n", out.c_str());
      }
      return true;
    };
    ok = RenderTimeline(rq, &stage, &st, &error);
    if (ok) {
      // Finishing can fail as well, so its result replaces ok, and a file that could not be
      // completed is not committed.
      ok = stage.Finish(&error);
    } else {
      stage.Abort();
    }
  }
  bar.Done();
  // After a failed run Commit is not reached, because the test stops at !ok. Standard output has
  // no temporary file and thus nothing to commit.
  if (!ok || (!toStdout && !pending.Commit(&error))) return Fail(error);
  // Reached after a successful finish and commit, so the shortened file is already in place when
  // the user is told about it.
  if (platform::InterruptRequested()) {
    // The count comes from the encoding statistics and is turned into seconds with the output
    // rate: 90 frames at 30 a second are reported as 3.00 s.
    const std::int64_t done = st.frames.load();
    std::fprintf(stderr, "dravik-render: %s holds the first %lld of %lld frames (%.2f s): it was "
                         "interrupted\n", out.c_str(), static_cast<long long>(done),
                 static_cast<long long>(timeline.outputFrames),
                 static_cast<double>(done) * in.fps.den / in.fps.num);
    // A status of its own lets a script tell a shortened output from a complete one. It also
    // leaves before the statistics, which are printed for full runs alone.
    return kExitInterrupted;
  }
  if (stats) {
    // Measured after the commit, so the wall time covers finishing the file and putting it in
    // place, but not opening the clips or planning.
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::fputs(FormatStats(st, wall).c_str(), stderr);
  }
  return 0;
}

// RunRender reads --set and --metadata through All, which is why those two entries are marked as
// repeated. The defaults named in the help are plain text and must be kept in step with the code,
// such as the 5 seconds of --still with stillSeconds.
const Command kRender(
    "render",
    {"render EFFECT A [B] -o OUT [--set NAME=VALUE ...] [-y] [--fit pad|crop|stretch] "
     "[--fps RATE] [--codec h264|ffv1] [--vcodec NAME] [--acodec NAME] [--preset P] [--crf N] "
     "[--bitrate RATE] [--format NAME] [--still SECONDS] [--at SECONDS] [--after a|b] "
     "[--a-start SECONDS] [--a-length SECONDS] [--b-start SECONDS] [--b-length SECONDS] [-an] "
     "[--pix-fmt NAME] [--metadata KEY=VALUE ...] [--deinterlace auto|on|off] [--threads N] [--max-memory SIZE] [--quiet] [--stats]",
     "renders an effect over clips A and B (only A for the fades)",
     "Runs EFFECT over clips A and B as a host's timeline does and writes the result "
     "to OUT: A plays, the effect's span overlaps the end of A with the start of B, and "
     "B plays on; --at puts the span elsewhere on A and --after a lets A play on after it "
     "(a logo over seconds 2 to 7 of A: render Watermark A logo.png --at 2 --after a). "
     "The fades (FadeIn, FadeOut) take A alone. B is brought to A's frame "
     "rate and fitted into its frame (--fit).\n"
     "A and B are any video or picture FFmpeg reads, also from a FIFO or standard input "
     "(- or pipe:0), which are read once. A still image lasts 5 s (--still), "
     "at 30 fps when no clip sets the rate. OUT's extension picks the container "
     "(.mp4, .mkv, .mov, .webm, .ts, ...); FFV1 goes in .mkv, .nut or .avi. 'dravik-render settings "
     "EFFECT' lists the settings --set takes.\n"
     "Ctrl+C ends OUT cleanly with the frames done, a playable file (exit status 130); "
     "a second Ctrl+C aborts and removes it.",
     {
         {"-o, --output", "OUT", "the file to write (required); - writes to standard output, "
                                 "in the container --format names (default matroska)"},
         {"-y, --overwrite", nullptr, "replace OUT when it exists (default: refuse); through a "
                                      "link, the file it names, which keeps its permissions"},
         {"--set", "NAME=VALUE", "a setting typed into the effect's dialog, as often as needed "
                                 "(default: the effect's own)", OptionUse::Repeated},
         {"--fit", "pad|crop|stretch", "how a B of another shape fills A's frame (default pad: "
                                       "all of B, black bars)"},
         {"--fps", "RATE", "output frame rate: 25, 30000/1001, 29.97 (default: clip A's)"},
         {"--codec", "h264|ffv1", "short form of --vcodec: H.264 (libx264) or lossless FFV1 "
                                  "(needs .mkv, .nut or .avi)"},
         {"--vcodec", "NAME", "any libavcodec video encoder by name: libx265, libvpx-vp9, "
                              "libsvtav1, prores_ks, h264_nvenc, ... (default: the container's "
                              "own, libx264 for .mp4/.mov/.mkv, libvpx-vp9 for .webm)"},
         {"--acodec", "NAME", "any libavcodec audio encoder by name: aac, libopus, flac, "
                              "pcm_s16le, ... (default: AAC, Opus in .webm, PCM with ffv1); "
                              "every channel is kept where the encoder can store them"},
         {"--preset", "P", "the encoder's preset, for encoders that have them (x264, x265, "
                           "SVT-AV1, NVENC; others refuse it) (default: veryfast for libx264, "
                           "else the encoder's own)"},
         {"--crf", "N", "constant quality in the encoder's range: 0 (best) to 51 for x264 and "
                        "x265, 0 to 63 for VP9 and AV1 (default: the encoder's)"},
         {"--bitrate", "RATE", "video bit rate instead of --crf: 8M, 2500k, 800000 (default: "
                               "the encoder's quality)"},
         {"--format", "NAME", "container by FFmpeg's name: matroska, mpegts, nut, mp4 (sent in "
                              "fragments to -o -) (default: from OUT's extension; matroska for "
                              "-o -)"},
         {"--still", "SECONDS", "how long a still image lasts (default 5)"},
         {"--at", "SECONDS", "where the span starts on A's timeline (default: where the effect "
                             "puts it: A's end minus the span, the start of A for FadeIn)"},
         {"--after", "a|b", "which clip plays on after the span (default b)"},
         {"--a-start", "SECONDS", "use A from this time on (default 0)"},
         {"--a-length", "SECONDS", "use this much of A (default: to its end); a still A lasts "
                                   "this long"},
         {"--b-start", "SECONDS", "use B from this time on (default 0)"},
         {"--b-length", "SECONDS", "use this much of B (default: to its end); a still B lasts "
                                   "this long"},
         {"--deinterlace", "auto|on|off", "auto: a clip the stream marks interlaced is "
                                          "deinterlaced (bwdif), with a note; on: every picture; "
                                          "off: none (default auto)"},
         {"--threads", "N", "threads for each of FFmpeg's decoders and its encoder, the "
                            "converters and the effect (default: as many as the machine has "
                            "cores)"},
         {"-an", nullptr, "no sound in the output (default: A's sound, else B's; none when "
                          "neither has any)"},
         {"--pix-fmt", "NAME", "the encoder's pixel format by FFmpeg's name: yuv420p, yuv444p, "
                               "yuv422p, ... (default: A's chroma layout where the encoder takes "
                               "it, else the encoder's usual one, with a warning)"},
         {"--metadata", "KEY=VALUE", "a tag of the output: title, comment, ...; an empty "
                                     "VALUE removes it; as often as needed (default: A's tags, "
                                     "chapters, and each kept stream's language and title)",
          OptionUse::Repeated},
         {"--max-memory", "SIZE", "the memory the render may take: 4G, 512M (default: a quarter "
                                  "of this machine's); queues and encoder threads shrink to fit, "
                                  "and clips that cannot fit are refused before decoding"},
         {"--quiet", nullptr, "no progress bar (default: a bar when standard error is a terminal)"},
         {"--stats", nullptr, "at the end, the time each stage took: decode, convert, effect, "
                              "encode, and the waits between them, which show the stage that "
                              "bounds the run (default: off)"},
     },
     "dravik-render render CrossFade a.mp4 b.mp4 -o out.mp4 --set duration=1.5"},
    RunRender);

}  // namespace
}  // namespace dravik::render
