// dravik-render demo: renders every effect, each wipe pattern and each
// watermark preset over two clips made from FFmpeg's test sources into one
// titled reel, and a labelled contact sheet of each at 0 to 100 percent.
extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cli/command.h"
#include "cli/output_file.h"
#include "descriptions/all.h"
#include "dravik/platform/files.h"
#include "media/clip_source.h"
#include "media/clip_writer.h"
#include "media/frame_converter.h"
#include "media/still_files.h"
#include "media/title.h"
#include "plugins/effect_placement.h"
#include "plugins/host_frames.h"
#include "plugins/module_client.h"
#include "plugins/settings.h"
#include "run/pipeline.h"
#include "run/progress.h"
#include "run/render_job.h"

namespace dravik::render {
namespace {

// Generates two test clips, renders a list of effect sections over them into one reel, and
// collects five sample frames of each section on a contact sheet. The table of effects is expanded
// into sections, and a section's index also selects its plan and its row on the sheet. The clips
// must be committed before planning and rendering, since each section opens them again from disk.
// All sections share one encoding stage, while a hook in the render request makes extra effect
// calls for the sheet's tiles. The sheet is labelled and written last, after the reel is
// committed.
struct Section {
  const char* effect;
  std::string title;
  SettingList settings;
};

// The effects in the reel's order; one with a list of looks (the wipe's
// patterns, the watermark's presets) has a section for each.
constexpr const description::Effect* kReel[] = {
    &crossfade::kCrossFade, &fade::kFadeIn, &fade::kFadeOut, &chromakey::kChromaKey,
    &chromakey::kOverlay,   &wipe::kWipe,   &watermark::kWatermark,
};

// Walks the table in order and emits one section for an effect without an Entry setting, or one
// for each choice of its first Entry setting. The order here is the order on the reel and of the
// sheet's rows.
std::vector<Section> Sections() {
  std::vector<Section> s;
  for (const description::Effect* e : kReel) {
    // "Video Cross Fade" is "Cross Fade" on the reel.
    std::string title = e->fullName;
    // Searching backwards from position 0 can match only at the very start, so "Video " inside a
    // name is left alone. The 6 characters erased include the space.
    if (title.rfind("Video ", 0) == 0) title.erase(0, 6);
    const description::Setting* looks = nullptr;
    // Only the first Entry setting is kept; a later one in the same effect stays at its default
    // and adds no sections.
    for (const description::Setting& setting : e->settings)
      if (!looks && setting.type == description::Type::Entry) looks = &setting;
    if (!looks) {
      s.push_back({e->shortName, title, {}});
      continue;
    }
    for (std::size_t i = 0; i < looks->entries.size(); ++i) {
      // The choice is passed as its numeric code in text form, counted from firstCode: with a
      // firstCode of 1, the third entry (i = 2) becomes "3".
      s.push_back({e->shortName, title + ": " + looks->entries[i],
                   {{looks->name, std::to_string(looks->firstCode + static_cast<int>(i))}}});
    }
  }
  return s;
}

constexpr int kWidth = 1280, kHeight = 720;
constexpr Rational kFps{30, 1};
constexpr int kLead = 12;  // frames shown before and after each span
// The number of shares is repeated as a literal 5 in the sheet's width, the header labels and the
// tile hook, so a change here has to be made there as well.
constexpr double kPercents[] = {0, 0.25, 0.5, 0.75, 1};
// "WIDTHxHEIGHT" within what the encoders and the sheet's tiles take.
bool ParseDemoSize(const std::string& text, int* width, int* height) {
  int w = 0, h = 0;
  char x = 0, rest = 0;
  // The fourth conversion exists to catch trailing text: "640x360" fills three fields and passes,
  // "640x360p" fills four and is refused. The results are stored only after both tests, so a bad
  // text leaves the caller's values alone.
  if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X'))
    return false;
  if (w < 64 || h < 36 || w > 3840 || h > 2160 || w % 2 || h % 2) return false;
  *width = w;
  *height = h;
  return true;
}

// One column takes 256 + 4 = 260 pixels and one row 144 + 4 = 148, so the sheet is 300 + 5 * 260 =
// 1600 wide, and 40 + 148 for each section high.
constexpr int kTileW = 256, kTileH = 144, kLabelW = 300, kHeaderH = 40, kGap = 4;

// The contact sheet: one row per section, top-down BGR.
struct Sheet {
  explicit Sheet(int rows)
      : width(kLabelW + 5 * (kTileW + kGap)), height(kHeaderH + rows * (kTileH + kGap)) {
    frame = AllocFrame();
    frame->format = AV_PIX_FMT_BGR24;
    frame->width = width;
    frame->height = height;
    // Format and size must be set before this call, which derives the buffer from them. FFmpeg
    // picks the alignment, so a line may be longer than 3 * width; that is why the fill below goes
    // row by row by linesize.
    if (av_frame_get_buffer(frame.get(), 0) < 0) throw std::bad_alloc();
    for (int y = 0; y < height; ++y)
      std::memset(frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0], 32,
                  static_cast<std::size_t>(3) * width);
  }
  // Scales one picture straight into its place on the sheet. The view is a frame header without a
  // buffer of its own: its data points into the sheet and it borrows the sheet's linesize, so each
  // tile row lands one sheet row further down. Row 1, column 2 starts at y = 40 + 148 = 188 and x
  // = 300 + 520 = 820, which is byte 2460 of that line.
  void PutTile(int row, int column, const std::uint8_t* bgr, int w, int h) {
    AVFrame view{};
    view.format = AV_PIX_FMT_BGR24;
    view.width = kTileW;
    view.height = kTileH;
    view.data[0] = frame->data[0] +
                   static_cast<std::ptrdiff_t>(kHeaderH + row * (kTileH + kGap)) * frame->linesize[0] +
                   3 * (kLabelW + column * (kTileW + kGap));
    view.linesize[0] = frame->linesize[0];
    converter.BgrToFrame(bgr, w, h, &view);
  }
  int width, height;
  FramePtr frame;
  FrameConverter converter;
};

// Draws the labels, turns the picture over and writes it through a pending file. It moves the
// frame out of the sheet, so it can be called once for a sheet and no tile may be added
// afterwards.
bool WriteSheet(Sheet& sheet, const std::vector<Section>& sections, const std::string& path,
                bool overwrite, std::string* error) {
  std::vector<TextItem> labels;
  for (int c = 0; c < 5; ++c) {
    // The label starts 20 pixels left of the tile's middle, to look centred: the first column
    // gives 300 + 128 - 20 = 408.
    labels.push_back({std::to_string(static_cast<int>(kPercents[c] * 100)) + "%",
                      kLabelW + c * (kTileW + kGap) + kTileW / 2 - 20, 8, 22});
  }
  for (std::size_t r = 0; r < sections.size(); ++r) {
    labels.push_back({sections[r].title, 12,
                      kHeaderH + static_cast<int>(r) * (kTileH + kGap) + kTileH / 2 - 12, 20});
  }
  auto overlay = TextOverlay::Create(AV_PIX_FMT_BGR24, sheet.width, sheet.height, labels, error);
  if (!overlay) return false;
  FramePtr drawn = overlay->Apply(std::move(sheet.frame), error);
  if (!drawn) return false;
  BgrImage image;
  image.width = sheet.width;
  image.height = sheet.height;
  image.bytes.resize(static_cast<std::size_t>(3) * image.width * image.height);
  for (int y = 0; y < image.height; ++y) {
    // The sheet is top-down, and its row 0 goes to image row height - 1. Only the 3 * width
    // picture bytes are copied, without the padding a line may have.
    std::memcpy(image.Pixel(0, image.height - 1 - y),
                drawn->data[0] + static_cast<std::ptrdiff_t>(y) * drawn->linesize[0],
                static_cast<std::size_t>(3) * image.width);
  }
  PendingOutput out;
  return out.Begin(path, error, overwrite) && WriteImage(out.TempPath(), path, image, error) &&
         out.Commit(error);
}

// Runs in stages that rely on one another: check the output names, make the clips, plan every
// section, render the reel, write the sheet. A failure in any of them ends the command there, and
// outputs committed earlier stay.
int RunDemo(const Arguments& line) {
  std::string dir = "dravik-demo";
  line.Get("--out", &dir);
  std::string sizeText;
  int width = kWidth, height = kHeight;
  if (line.Get("--size", &sizeText) && !ParseDemoSize(sizeText, &width, &height))
    return BadUsage("--size takes WIDTHxHEIGHT, even numbers from 64x36 to 3840x2160, "
                    "such as 640x360");
  const bool quiet = line.Has("--quiet");
  const bool stats = line.Has("--stats");
  const bool overwrite = line.Has("-y");
  if (!line.positional.empty()) return BadUsage("unknown argument '" + line.positional[0] + "'");
  std::string error;
  if (!platform::MakeDirectories(dir, &error)) return Fail(error);
  const auto started = std::chrono::steady_clock::now();

  // A file of that name may be the user's: it cannot tell its own earlier
  // outputs from them, so it replaces none without -y. The reel and the
  // sheet must not be the clips they are made from.
  const std::string clipA = dir + "/clip-a.mp4", clipB = dir + "/clip-b.mp4";
  const std::string reelPath = dir + "/reel.mp4", sheetPath = dir + "/contact-sheet.png";
  const std::vector<NamedInput> clips = {{"clip A", clipA}, {"clip B", clipB}};
  for (const std::string& path : {clipA, clipB})
    if (!CheckOutput(path, {}, overwrite, &error)) return Fail(error);
  for (const std::string& path : {reelPath, sheetPath})
    if (!CheckOutput(path, clips, overwrite, &error)) return Fail(error);

  // The two clips, long enough for the longest span (the logo's 5 s).
  OutputOptions sourceOptions;
  sourceOptions.crf = 18;
  SourceSpec a;
  a.video = "testsrc2";
  a.audio = "sine=frequency=440:sample_rate=48000";
  a.width = width;
  a.height = height;
  a.fps = kFps;
  a.frames = 6 * kFps.num;
  // B starts as a copy of A's specification, so size, rate and length agree and only the picture
  // and the tone differ.
  SourceSpec b = a;
  // Seeded: unseeded, the gradients move differently on every run.
  b.video = "gradients=speed=0.02:nb_colors=3:c0=0x2050d0:c1=0xe08020:c2=0x30a050:seed=1";
  b.audio = "sine=frequency=660:sample_rate=48000";
  for (const auto& [path, spec] : {std::pair{clipA, a}, std::pair{clipB, b}}) {
    // Each clip has its own pending file, committed within the loop, so both are in place under
    // their final names before a section opens them.
    PendingOutput out;
    if (!out.Begin(path, &error, overwrite) || !WriteSourceClip(out.TempPath(), path, spec, sourceOptions, &error) ||
        !out.Commit(&error))
      return Fail(error);
  }

  const std::vector<Section> sections = Sections();
  PendingOutput reel;
  if (!reel.Begin(reelPath, &error, overwrite)) return Fail(error);
  auto writer = ClipWriter::Open(reel.TempPath(), reelPath, width, height, kFps, AudioFormat{},
                                 OutputOptions{}, &error);
  if (!writer) return Fail(error);
  // Every section is planned before the first is rendered, so that the bar
  // knows the whole total: each span and its lead come from the effect's
  // placement and the clips' known length.
  struct Planned {
    ComPtr<IDRVideoEffectPlugin> effect;
    EffectPlacement placement;
    Timeline timeline;
  };
  // Each section has its own effect instance, so the settings of one look cannot carry over to the
  // next. The instances live here until the rendering is over.
  std::vector<Planned> plan(sections.size());
  std::int64_t totalFrames = 0;
  for (std::size_t row = 0; row < sections.size(); ++row) {
    const Section& s = sections[row];
    Planned& p = plan[row];
    if (FAILED(CreateEffect(s.effect, &p.effect, &error)) ||
        !(s.settings.empty() || ApplySettings(p.effect.Get(), s.settings, &error)) ||
        !QueryPlacement(p.effect.Get(), &p.placement, &error))
      return Fail(error);
    // Only the span and a short lead on either side of it.
    const std::int64_t span = std::llround(p.placement.duration * kFps.num / kFps.den);
    // A span of 1.5 s is 45 frames, so 57 frames of each clip are used: 12 of A before the overlap
    // and 12 of B after it. The cap at the clip's 180 frames applies only to spans above 168
    // frames.
    const std::int64_t used = std::min<std::int64_t>(span + kLead, a.frames);
    if (!PlanTimeline(p.placement, used, p.placement.twoClip ? used : 0, kFps, &p.timeline, &error))
      return Fail(error);
    totalFrames += p.timeline.outputFrames;
  }

  StageStats st;
  ProgressBar bar(totalFrames, !quiet);
  Sheet sheet(static_cast<int>(sections.size()));
  bool ok = true;
  {
    EncodeStage stage(std::move(writer), &st, [&](std::int64_t done) { bar.Update(done); });
    for (std::size_t row = 0; row < sections.size() && ok; ++row) {
      const Section& s = sections[row];
      IDRVideoEffectPlugin* effect = plan[row].effect.Get();
      const Timeline& tl = plan[row].timeline;
      RenderInputs in;
      // The clips are opened anew for each section, so every section starts from their first
      // frame.
      ok = OpenInputs(clipA, plan[row].placement.twoClip ? &clipB : nullptr, &in, &error);
      if (!ok) break;
      stage.SetTitle(s.title);

      // Each percentage is taken at the span frame nearest to it, with
      // curTime set to exactly that share of the span.
      HostCallObjects extra;
      // The tile is sized from the command's width and height while the hook uses the frame size
      // it is handed; the two agree because both clips were made at that size. The slack at the
      // end lies outside the picture.
      std::vector<std::uint8_t> tile(static_cast<std::size_t>(3) * width * height + kBgrReadSlack);
      RenderRequest rq;
      rq.effect = effect;
      rq.a = in.a.get();
      rq.b = in.b.get();
      rq.timeline = tl;
      rq.audio = in.audio;
      rq.hook = [&](std::int64_t k, const SpanInputs& si) {
        for (int c = 0; c < 5; ++c) {
          // A span of 30 frames has 29 as its last index, and the shares fall on frames 0, 7, 15,
          // 22 and 29. In a very short span several shares can round to one frame, so the loop
          // continues through all five instead of stopping at a match.
          if (std::llround(kPercents[c] * static_cast<double>(tl.spanFrames - 1)) != k) continue;
          // The same buffer serves every tile, so the picture part is blackened first; an effect
          // that leaves pixels untouched would otherwise show the previous tile.
          std::memset(tile.data(), 0, tile.size() - kBgrReadSlack);
          extra.videoA.SetFrame(si.videoA, si.width, si.height);
          if (si.videoB) extra.videoB.SetFrame(si.videoB, si.width, si.height);
          extra.outVideo.SetFrame(tile.data(), si.width, si.height);
          // This call is made for the sheet alone: it writes into the tile, passes no audio, and
          // uses the exact share of the span as its time instead of the frame's own.
          effect->ProcessFrame(extra.videoA.Unknown(), si.videoB ? extra.videoB.Unknown() : nullptr,
                               nullptr, nullptr, extra.outVideo.Unknown(), nullptr,
                               static_cast<float>(kPercents[c] * tl.totalTime), static_cast<LONG>(k));
          sheet.PutTile(static_cast<int>(row), c, tile.data(), si.width, si.height);
        }
      };
      ok = RenderTimeline(rq, &stage, &st, &error);
    }
    if (ok) {
      stage.SetTitle("");
      ok = stage.Finish(&error);
    } else {
      stage.Abort();
    }
  }
  bar.Done();
  // The reel is committed before the sheet is written, so a failure in the sheet still leaves a
  // complete reel.
  if (!ok || !reel.Commit(&error)) return Fail(error);
  if (!WriteSheet(sheet, sections, sheetPath, overwrite, &error)) return Fail(error);
  std::printf("reel:          %s\ncontact sheet: %s\nclips:         %s, %s\n", reelPath.c_str(),
              sheetPath.c_str(), clipA.c_str(), clipB.c_str());
  if (stats) {
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::fputs(FormatStats(st, wall).c_str(), stderr);
  }
  return 0;
}

const Command kDemo(
    "demo",
    {"demo [--out DIR] [-y] [--size WxH] [--quiet] [--stats]",
     "renders every effect into DIR/reel.mp4 and DIR/contact-sheet.png",
     "Makes two 6 s clips from FFmpeg's test sources (DIR/clip-a.mp4, DIR/clip-b.mp4), "
     "renders every effect, each of the thirteen wipe patterns and each of the five "
     "watermark presets into one titled reel, DIR/reel.mp4, and draws "
     "DIR/contact-sheet.png with each of them at 0, 25, 50, 75 and 100 percent of its "
     "span. Every run writes the same bytes. Files of those names already in DIR are "
     "replaced only with -y.",
     {
         {"--out", "DIR", "the folder to write into, made when missing (default dravik-demo)"},
         {"-y, --overwrite", nullptr, "replace the four files when they exist (default: refuse)"},
         {"--size", "WxH", "the clips' and the reel's picture size (default 1280x720)"},
         {"--quiet", nullptr, "no progress bar (default: a bar when standard error is a terminal)"},
         {"--stats", nullptr, "at the end, the time each stage took (default: off)"},
     },
     "dravik-render demo --out /tmp/dravik-demo"},
    RunDemo);

}  // namespace
}  // namespace dravik::render
