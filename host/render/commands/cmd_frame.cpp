// dravik-render frame: one ProcessFrame call on still images (and WAV
// blocks), for previews and for comparing single frames exactly.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "cli/command.h"
#include "cli/option_values.h"
#include "cli/output_file.h"
#include "media/plain_files.h"
#include "media/still_files.h"
#include "plugins/effect_placement.h"
#include "plugins/host_frames.h"
#include "plugins/module_client.h"
#include "plugins/settings.h"

namespace dravik::render {
namespace {

// The longest span whose frames at 30 a second a LONG counts.
constexpr double kLongestSpan = static_cast<double>(INT32_MAX) / 30;

// Runs one effect call from files to files. It first settles everything that can be refused from
// the command line, then creates the effect, whose placement tells whether B is needed and how
// long the span is by default. Sound is read before pictures, and pictures are decoded only once
// their declared sizes fit the memory plan. The outputs are begun after the effect has been shut
// down, so a failing effect leaves no new file.
int RunFrame(const Arguments& line) {
  const std::vector<std::string>& args = line.positional;
  SettingList settings;
  std::string error;
  if (!ParseSettings(line.All("--set"), &settings, &error)) return BadUsage(error);
  std::string pathA, pathB, timeText, spanText, out, wavA, wavB, wavOut;
  const bool haveA = line.Get("--a", &pathA);
  const bool haveB = line.Get("--b", &pathB);
  const bool haveTime = line.Get("--time", &timeText);
  const bool haveSpan = line.Get("--span", &spanText);
  const bool haveOut = line.Get("-o", &out);
  const bool haveWavA = line.Get("--audio-a", &wavA);
  const bool haveWavB = line.Get("--audio-b", &wavB);
  const bool haveWavOut = line.Get("--audio-out", &wavOut);
  FitMode fit;
  if (!FitOption(line, &fit, &error)) return BadUsage(error);
  const bool overwrite = line.Has("-y");
  std::uint64_t budget = 0;
  if (!MemoryOption(line, &budget, &error)) return BadUsage(error);
  // Each option was read with a flag of its own, so a missing one is told apart from one with an
  // unusual value.
  if (args.size() != 1 || !haveA || !haveTime || !haveOut)
    return FailUsage("frame");
  double time = 0, span = 0;
  // Start and ProcessFrame take single-precision times, and the span's
  // frame count (30 a second) a 32-bit integer.
  if (!ParseNumber("--time", timeText, -FLT_MAX, FLT_MAX, "a number of seconds", &time, &error))
    return BadUsage(error);
  // The lower bound is the smallest positive float, so a span accepted here does not become 0 when
  // it is narrowed for Start. The upper bound shows as 71582788 in the message, which is
  // 2147483647 / 30 without its fraction.
  if (haveSpan && !ParseNumber("--span", spanText, FLT_TRUE_MIN, kLongestSpan,
                               "a positive number of seconds up to " + std::to_string(static_cast<long>(kLongestSpan)),
                               &span, &error))
    return BadUsage(error);
  // Both or neither: the output block takes its length and format from A's block, so it cannot
  // exist without it.
  if (haveWavOut != haveWavA) return BadUsage("--audio-out and --audio-a go together");
  if (haveWavB && !haveWavA) return BadUsage("--audio-b needs --audio-a");
  // The samples are written as WAV whatever the name says.
  if (haveWavOut && FileExtension(wavOut) != "wav")
    return BadUsage("--audio-out writes a WAV file: give a name ending in .wav");
  const std::vector<NamedInput> inputs = {
      {"--a", pathA}, {"--b", pathB}, {"--audio-a", wavA}, {"--audio-b", wavB}};
  // Every output is checked before the effect is even created, so a refused name costs no work.
  // Paths of options that were not given are empty in the list of inputs.
  if (!CheckOutput(out, inputs, overwrite, &error) || !CanWriteImage(out, &error) ||
      (haveWavOut && !CheckOutput(wavOut, inputs, overwrite, &error)))
    return Fail(error);

  ComPtr<IDRVideoEffectPlugin> effect;
  if (FAILED(CreateEffect(args[0], &effect, &error))) return Fail(error);
  if (!settings.empty() && !ApplySettings(effect.Get(), settings, &error)) return Fail(error);
  EffectPlacement placement;
  if (!QueryPlacement(effect.Get(), &placement, &error)) return Fail(error);
  // This can be asked only now, because the effect itself reports whether it runs over two clips.
  // A one-clip effect may still be given a B, which is then read and passed on.
  if (placement.twoClip && !haveB) return BadUsage(args[0] + " runs over two clips: give --a and --b");
  if (placement.twoClip && haveWavA && !haveWavB)
    return BadUsage(args[0] + " mixes the sound of two clips: give --audio-b with --audio-a");
  if (!haveSpan) {
    span = placement.duration;
    // Written as a negation so that a NaN duration fails as well; the second test catches
    // infinity. A span given with --span has passed its own range check and skips this.
    if (!(span > 0) || !std::isfinite(span))
      return Fail("the effect's duration leaves no span; give --span");
  }
  // Allowed, as it shows what the effect itself does there.
  if (!(time >= 0 && time <= span))
    std::fprintf(stderr, "dravik-render: note: --time %g lies outside the span (0 to %g s); the frame "
                 "shows what the effect does there\n", time, span);

  // The cheap checks first: the WAV blocks are read whole (they hold what
  // their files hold) and compared before any picture is decoded.
  std::vector<std::int16_t> audioA, audioB, audioOut;
  AudioFormat format;
  if (haveWavA) {
    if (!ReadWav(wavA, &audioA, &format, &error)) return Fail(error);
    if (haveWavB) {
      AudioFormat formatB;
      if (!ReadWav(wavB, &audioB, &formatB, &error)) return Fail(error);
      if (formatB.sampleRate != format.sampleRate || formatB.channels != format.channels)
        return Fail("the two WAV files differ in rate or channels");
      // All blocks of one call have one length: B is cut or padded to A's.
      audioB.resize(audioA.size(), 0);
    }
    // The output block starts silent and as long as A's, so samples the effect does not write come
    // out as zeros.
    audioOut.assign(audioA.size(), 0);
  }

  // Then what decoding the pictures will hold, from the sizes they declare.
  MemoryDemand demand;
  demand.singleCall = true;
  demand.clips.emplace_back();
  if (!SurveyImage(pathA, &demand.clips.back(), &error)) return Fail(error);
  if (haveB) {
    demand.clips.emplace_back();
    if (!SurveyImage(pathB, &demand.clips.back(), &error)) return Fail(error);
  }
  // The reference is taken only after B's entry has been added, since a growing vector may move
  // its elements and leave an earlier reference dangling.
  const ClipDemand& declaredA = demand.clips.front();
  // Three bytes a pixel, widened to 64 bits before multiplying so that large declared sizes do not
  // overflow an int: 1920 x 1080 gives 6220800. The output is counted the same because it has A's
  // size.
  demand.hostFrameBytes = 3ull * static_cast<std::uint64_t>(declaredA.width) * static_cast<std::uint64_t>(declaredA.height);
  demand.outputFrameBytes = demand.hostFrameBytes;
  MemoryPlan memory;
  if (!PlanMemory(demand, budget, &memory, &error)) return Fail(error);

  BgrImage a, b, result;
  std::string warning;
  // A is read without a target frame and keeps its own size. It has to come first, as B is then
  // fitted to the size and pixel shape found here.
  if (!ReadImage(pathA, &a, &error, nullptr, &warning)) return Fail(error);
  if (!warning.empty()) std::fprintf(stderr, "%s\n", warning.c_str());
  // B fills A's frame as render fits it, so a frame shows what render writes.
  const ImageFrame frameOfA{a.width, a.height, a.sar, fit};
  if (haveB && !ReadImage(pathB, &b, &error, &frameOfA, &warning)) return Fail(error);
  if (haveB && !warning.empty()) std::fprintf(stderr, "%s\n", warning.c_str());
  result.width = a.width;
  result.height = a.height;
  // Zero bytes make the output black, and it has exactly as many as A's picture.
  result.bytes.assign(a.bytes.size(), 0);

  // The effect writes through these objects into result and audioOut, which are saved afterwards,
  // so neither vector may be resized between here and the end of the call.
  HostCallObjects o;
  o.videoA.SetFrame(a.bytes.data(), a.width, a.height);
  if (haveB) o.videoB.SetFrame(b.bytes.data(), b.width, b.height);
  o.outVideo.SetFrame(result.bytes.data(), result.width, result.height);
  const int samples = static_cast<int>(audioA.size());
  o.audioA.SetAudio(audioA.data(), samples);
  o.audioB.SetAudio(audioB.data(), samples);
  o.outAudio.SetAudio(audioOut.data(), samples);

  // The frame count assumes 30 frames a second: a span of 1.5 s gives 45. A span of 0.01 s rounds
  // to 0 and is raised to 1, so Start is never told of an empty span.
  const LONG frames = static_cast<LONG>(std::max(1.0, std::round(span * 30)));
  HRESULT hr = effect->Start(static_cast<float>(span), frames);
  if (SUCCEEDED(hr)) {
    // Inputs that were not given are passed as null, not as empty objects, and the output block
    // goes along only with A's sound. The frame number stays 0 whatever the time, so the position
    // in the span is told by the time alone.
    hr = effect->ProcessFrame(o.videoA.Unknown(), haveB ? o.videoB.Unknown() : nullptr,
                              haveWavA ? o.audioA.Unknown() : nullptr,
                              haveWavB ? o.audioB.Unknown() : nullptr, o.outVideo.Unknown(),
                              haveWavA ? o.outAudio.Unknown() : nullptr, static_cast<float>(time), 0);
  }
  if (FAILED(hr)) return Fail("the effect failed (" + HexStatus(hr) + ")");
  LONG track = 0;
  effect->End(&track);
  effect->Shutdown();
  // Checked after End and Shutdown, so references the effect drops while closing down do not count
  // against it. It also comes before any output is begun, so a failure here writes nothing.
  if (!o.AllReleased()) return Fail("the effect kept a reference to a host frame");

  PendingOutput image;
  if (!image.Begin(out, &error, overwrite) || !WriteImage(image.TempPath(), out, result, &error))
    return Fail(error);
  // The picture is already written to its temporary file but is committed last: if the sound
  // cannot be written, the command returns before the picture takes its final name.
  if (haveWavOut) {
    PendingOutput wav;
    if (!wav.Begin(wavOut, &error, overwrite) || !WriteWav(wav.TempPath(), audioOut, format, &error) ||
        !wav.Commit(&error))
      return Fail(error);
  }
  if (!image.Commit(&error)) return Fail(error);
  return 0;
}

const Command kFrame(
    "frame",
    {"frame EFFECT --a IMAGE [--b IMAGE] --time SECONDS [--span SECONDS] -o IMAGE [-y] "
     "[--fit pad|crop|stretch] [--set NAME=VALUE ...] [--audio-a WAV [--audio-b WAV] "
     "--audio-out WAV] [--max-memory SIZE]",
     "one frame of an effect on still images",
     "Calls the effect once, as a host does for one frame of its span: Start with the "
     "span, then ProcessFrame at --time on picture A (and B) and the WAV blocks, into an "
     "output that starts black. For previews and for comparing single frames exactly.\n"
     "Pictures are PNG or BMP (BMP only where the host is built without FFmpeg); B is "
     "fitted into A's frame as render fits it (--fit). The audio blocks are 16-bit PCM "
     "WAV files; B's is cut or padded to A's length.",
     {
         {"--a", "IMAGE", "picture of clip A (required)"},
         {"--b", "IMAGE", "picture of clip B (required by the two-clip effects)"},
         {"--time", "SECONDS", "the frame's time in the span, 0 to the span (required; a time "
                               "outside it is taken, with a note)"},
         {"--span", "SECONDS", "the span handed to Start (default: the effect's duration)"},
         {"-o, --output", "IMAGE", "the picture to write, .png or .bmp (required)"},
         {"-y, --overwrite", nullptr, "replace the outputs when they exist (default: refuse)"},
         {"--fit", "pad|crop|stretch", "how a B of another shape fills A's frame (default pad: "
                                       "all of B, black bars)"},
         {"--set", "NAME=VALUE", "a setting typed into the effect's dialog, as often as needed "
                                 "(default: the effect's own)", OptionUse::Repeated},
         {"--audio-a", "WAV", "audio block of clip A (default: none)"},
         {"--audio-b", "WAV", "audio block of clip B, with --audio-a (default: none)"},
         {"--audio-out", "WAV", "where the output block goes, a .wav; with --audio-a"},
         {"--max-memory", "SIZE", "the memory the call may take: 4G, 512M (default: a quarter "
                                  "of this machine's); pictures that cannot fit are refused "
                                  "before decoding"},
         {"--quiet", nullptr, "taken for scripts that pass render's options; one frame "
                              "draws no progress"},
     },
     "dravik-render frame VideoWipe --a a.png --b b.png --time 1 -o f.png"},
    RunFrame);

}  // namespace
}  // namespace dravik::render
