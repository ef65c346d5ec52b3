/*
 * Renders a clip from libavfilter source descriptions instead of a file. FilterSource::Open builds
 * one filter graph for the picture and, when the spec names a sound source, a second for the
 * audio; Next then pulls one picture and its block of samples from their sinks. WriteSourceClip
 * drives this frame by frame into a ClipWriter, converting each picture to the encoder's format on
 * the way. The two graphs share no clock: sound and picture stay in step only because the caller
 * asks for the right sample count per frame.
 */
#include "media/clip_source.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavutil/frame.h>
}

#include <cstring>

#include "media/frame_converter.h"

namespace dravik::render {

namespace {
struct Graph {
  AVFilterGraph* graph = nullptr;
  AVFilterContext* sink = nullptr;
  // Frees the filters along with the graph, so `sink` is borrowed and must not be freed
  // separately.
  ~Graph() { avfilter_graph_free(&graph); }
  bool Build(const std::string& description, bool audio, std::string* error) {
    graph = avfilter_graph_alloc();
    graph->nb_threads = 1;
    int r = avfilter_graph_create_filter(&sink, avfilter_get_by_name(audio ? "abuffersink" : "buffersink"),
                                         "out", nullptr, nullptr, graph);
    AVFilterInOut* inputs = avfilter_inout_alloc();
    // "out" is the label the parser gives an unlabelled last output, so listing the sink under it
    // joins the description's open end to the sink.
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink;
    AVFilterInOut* outputs = nullptr;
    if (r >= 0) r = avfilter_graph_parse_ptr(graph, description.c_str(), &inputs, &outputs, nullptr);
    // The parser rewrites both lists to whatever ends stay unlinked, so they are freed here
    // whether it succeeded or not.
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (r >= 0) r = avfilter_graph_config(graph, nullptr);
    if (r < 0) {
      *error = "cannot set up the source '" + description + "': " + AvError(r);
      return false;
    }
    return true;
  }
};
}  // namespace

struct FilterSource::Impl {
  Graph video, audio;
  bool hasAudio = false;
  int channels = 2;
};

FilterSource::~FilterSource() = default;

std::unique_ptr<FilterSource> FilterSource::Open(const SourceSpec& spec, std::string* error) {
  std::unique_ptr<FilterSource> s(new FilterSource);
  s->m_impl = std::make_unique<Impl>();
  // With the default spec this reads "testsrc2,scale=320:240,fps=30/1,format=yuv420p".
  const std::string v = spec.video + ",scale=" + std::to_string(spec.width) + ":" +
                        std::to_string(spec.height) + ",fps=" + std::to_string(spec.fps.num) + "/" +
                        std::to_string(spec.fps.den) + ",format=yuv420p";
  if (!s->m_impl->video.Build(v, false, error)) return nullptr;
  if (!spec.audio.empty()) {
    // s16 is the interleaved format, so Next can copy all channels from the single plane data[0].
    const std::string a = spec.audio + ",aformat=sample_fmts=s16:sample_rates=" +
                          std::to_string(spec.audioFormat.sampleRate) + ":channel_layouts=" +
                          (spec.audioFormat.channels == 1 ? "mono" : "stereo");
    if (!s->m_impl->audio.Build(a, true, error)) return nullptr;
    s->m_impl->hasAudio = true;
  }
  s->m_impl->channels = spec.audioFormat.channels;
  return s;
}

bool FilterSource::Next(FramePtr* video, std::vector<std::int16_t>* audio, std::int64_t samples,
                        std::string* error) {
  Impl& m = *m_impl;
  *video = AllocFrame();
  int r = av_buffersink_get_frame(m.video.sink, video->get());
  if (r < 0) {
    *error = "the source ended: " + AvError(r);
    return false;
  }
  // Zeroed first, so a clip without sound, or a sound source that runs short, yields silence.
  audio->assign(static_cast<std::size_t>(samples) * m.channels, 0);
  if (m.hasAudio && samples > 0) {
    FramePtr f = AllocFrame();
    r = av_buffersink_get_samples(m.audio.sink, f.get(), static_cast<int>(samples));
    if (r >= 0) {
      std::memcpy(audio->data(), f->data[0],
                  std::min<std::size_t>(audio->size(), static_cast<std::size_t>(f->nb_samples) * m.channels) *
                      sizeof(std::int16_t));
    }
  }
  return true;
}

bool WriteSourceClip(const std::string& path, const std::string& nameForFormat,
                     const SourceSpec& spec, const OutputOptions& options, std::string* error) {
  auto source = FilterSource::Open(spec, error);
  if (!source) return false;
  AudioFormat audioOut = spec.audioFormat;
  // Zero channels makes the writer open no audio stream.
  if (spec.audio.empty()) audioOut.channels = 0;
  auto writer = ClipWriter::Open(path, nameForFormat, spec.width, spec.height, spec.fps, audioOut,
                                 options, error);
  if (!writer) return false;
  FrameConverter conv;
  for (std::int64_t i = 0; i < spec.frames; ++i) {
    FramePtr src;
    std::vector<std::int16_t> audio;
    // Differences of running totals, so rounding never accumulates: 48000 Hz at 30 fps gives 1600
    // a frame, while at 30000/1001 fps the exact 1601.6 is spread as whole counts.
    const std::int64_t n = SamplesBefore(i + 1, spec.audioFormat.sampleRate, spec.fps) -
                           SamplesBefore(i, spec.audioFormat.sampleRate, spec.fps);
    if (!source->Next(&src, &audio, n, error)) return false;
    FramePtr dst = writer->NewVideoFrame();
    conv.ToFrame(src.get(), dst.get());
    if (!writer->WriteVideo(std::move(dst), error)) return false;
    if (!spec.audio.empty() && !writer->WriteAudio(audio.data(), n, error)) return false;
  }
  return writer->Finish(error);
}

}  // namespace dravik::render
