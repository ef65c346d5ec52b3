#include "media/clip_reader.h"

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <initializer_list>

#include "media/audio_mix.h"
#include "media/deinterlace.h"
#include "media/frame_turner.h"
#include "media/media_ffmpeg.h"
#include "media/output_choice.h"

namespace dravik::render {

struct ClipReader::Impl {
  AVFormatContext* fmt = nullptr;
  AVCodecContext* vdec = nullptr;
  AVCodecContext* adec = nullptr;
  SwrContext* swr = nullptr;
  int vIndex = -1;
  int aIndex = -1;
  std::deque<PacketPtr> videoPackets, audioPackets;
  bool demuxEof = false;
  bool videoFlushed = false, videoEof = false;
  bool audioFlushed = false, audioEof = false;
  double videoStart = 0;      // seconds
  double lengthSeconds = 0;   // of the picture, at its own timing (after a trim)
  double startAt = 0;         // seconds of the picture skipped by a trim
  double stillLength = -1;    // seconds a still lasts, when a trim says
  std::int64_t decodedVideo = 0;
  std::unique_ptr<FrameTurner> turner;  // set when the clip is shown turned

  Rational fps;
  AudioFormat audio;
  std::int64_t delivered = 0;
  FramePtr cur, next;
  std::unique_ptr<Deinterlacer> deint;  // set when the pictures are deinterlaced
  bool deintFlushed = false;

  // What the resampler was made for: a frame that differs makes it anew.
  AVChannelLayout swrLayout{};
  int swrFormat = -1, swrRate = 0;

  std::vector<std::int16_t> fifo;
  std::size_t fifoHead = 0;
  bool audioAligned = false;
  std::int64_t dropSamples = 0;
  FramePtr audioFrame;

  ~Impl() {
    swr_free(&swr);
    av_channel_layout_uninit(&swrLayout);
    avcodec_free_context(&vdec);
    avcodec_free_context(&adec);
    avformat_close_input(&fmt);
  }
};

namespace {
// Two clips decode side by side while the encoder takes most of the
// machine; each decoder thread also holds frames of its own.
constexpr int kDecoderThreads = 4;
std::atomic<int> g_decoderThreads{0};  // --threads; 0: kDecoderThreads
int DecoderThreads() {
  const int n = g_decoderThreads.load();
  return n > 0 ? n : kDecoderThreads;
}

// `what` names the stream in messages: the clip, or "the audio of" it.
AVCodecContext* OpenDecoder(AVStream* st, const std::string& what, std::string* error) {
  const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
  if (!codec) {
    *error = what + " uses " + avcodec_get_name(st->codecpar->codec_id) + ", which this FFmpeg cannot decode";
    return nullptr;
  }
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  if (!ctx) throw std::bad_alloc();
  avcodec_parameters_to_context(ctx, st->codecpar);
  ctx->pkt_timebase = st->time_base;
  ctx->thread_count = DecoderThreads();
  const int r = avcodec_open2(ctx, codec, nullptr);
  if (r < 0) {
    *error = MediaError(what, r);
    avcodec_free_context(&ctx);
  }
  return ctx;
}

// Appends what the resampler still holds to the queue.
void DrainResampler(SwrContext* swr, std::vector<std::int16_t>* fifo, int ch) {
  const int outMax = swr_get_out_samples(swr, 0);
  if (outMax <= 0) return;
  const std::size_t at = fifo->size();
  fifo->resize(at + static_cast<std::size_t>(outMax) * ch);
  std::uint8_t* outPlanes[1] = {reinterpret_cast<std::uint8_t*>(fifo->data() + at)};
  const int got = swr_convert(swr, outPlanes, outMax, nullptr, 0);
  fifo->resize(at + static_cast<std::size_t>(std::max(got, 0)) * ch);
}

// Demuxers of single pictures and picture sequences (image2, png_pipe, ...).
bool IsPictureFormat(const char* name) {
  const std::string n = name;
  if (n == "image2" || n == "image2pipe" || n == "gif" || n == "apng" || n == "alias_pix" ||
      n == "brender_pix" || n == "fits")
    return true;
  return n.size() > 5 && n.compare(n.size() - 5, 5, "_pipe") == 0;
}

// The shown size and pixel aspect of a stream, and what turns its pictures
// upright (phones store portrait video sideways and say so in the matrix).
void ReadGeometry(AVFormatContext* fmt, AVStream* st, ClipInfo* info,
                  std::unique_ptr<FrameTurner>* turner) {
  AVRational sar = av_guess_sample_aspect_ratio(fmt, st, nullptr);
  if (sar.num <= 0 || sar.den <= 0) sar = AVRational{1, 1};
  av_reduce(&sar.num, &sar.den, sar.num, sar.den, 1 << 20);
  info->sar = Rational{sar.num, sar.den};
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 29, 100)
  const AVPacketSideData* sd = av_packet_side_data_get(st->codecpar->coded_side_data,
                                                       st->codecpar->nb_coded_side_data,
                                                       AV_PKT_DATA_DISPLAYMATRIX);
  const std::uint8_t* matrix = sd && sd->size >= 9 * sizeof(std::int32_t) ? sd->data : nullptr;
#else
  std::size_t size = 0;
  const std::uint8_t* matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (size < 9 * sizeof(std::int32_t)) matrix = nullptr;
#endif
  if (!matrix) return;
  std::int32_t m[9];
  std::memcpy(m, matrix, sizeof m);
  const Orientation o = OrientationOf(m);
  if (o.Upright()) return;
  if (o.transpose) {
    std::swap(info->width, info->height);
    std::swap(info->sar.num, info->sar.den);
  }
  *turner = std::make_unique<FrameTurner>(o);
}

// The tags of `dict` a copy keeps: all of them but those that describe the
// file's own making (its muxer, its brands), which the writer sets anew;
// only `keep` when it is given.
Tags TagsOf(const AVDictionary* dict, std::initializer_list<const char*> keep = {}) {
  Tags tags;
  const AVDictionaryEntry* e = nullptr;
  while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX))) {
    const std::string key = e->key;
    bool wanted = keep.size() == 0;
    for (const char* k : keep) wanted = wanted || av_strcasecmp(k, key.c_str()) == 0;
    for (const char* made : {"encoder", "major_brand", "minor_version", "compatible_brands",
                             "duration", "handler_name", "vendor_id", "encoder_options"})
      wanted = wanted && av_strcasecmp(made, key.c_str()) != 0;
    if (wanted) tags.emplace_back(key, e->value);
  }
  return tags;
}

ClipMetadata ReadMetadata(const AVFormatContext* fmt, int video, int audio, double start) {
  ClipMetadata m;
  m.global = TagsOf(fmt->metadata);
  m.video = TagsOf(fmt->streams[video]->metadata, {"language", "title"});
  if (audio >= 0) m.audio = TagsOf(fmt->streams[audio]->metadata, {"language", "title"});
  for (unsigned i = 0; i < fmt->nb_chapters; ++i) {
    const AVChapter* c = fmt->chapters[i];
    const double tb = av_q2d(c->time_base);
    m.chapters.push_back({static_cast<double>(c->start) * tb - start,
                          static_cast<double>(c->end) * tb - start, TagsOf(c->metadata)});
  }
  return m;
}

}  // namespace

AVFormatContext* OpenInput(const std::string& path, std::string* error) {
  AVFormatContext* fmt = nullptr;
  int r = avformat_open_input(&fmt, path.c_str(), nullptr, nullptr);
  if (r < 0) {
    *error = r == AVERROR_EOF ? path + " has no frames" : MediaError(path, r);
    return nullptr;
  }
  r = avformat_find_stream_info(fmt, nullptr);
  if (r < 0) {
    // A container that ends before its first packet holds no frames.
    *error = r == AVERROR_EOF ? path + " has no frames" : MediaError(path, r);
    avformat_close_input(&fmt);
  }
  return fmt;
}

namespace {
// The picture stream of an opened file, or -1.
int PictureStream(AVFormatContext* fmt) {
  int v = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (v >= 0 && (fmt->streams[v]->disposition & AV_DISPOSITION_ATTACHED_PIC)) v = -1;
  return v;
}
}  // namespace

bool ClipReader::Probe(const std::string& path, std::string* error) {
  QuietLibraryLog();
  // What can be read only once is checked when it is opened to be read.
  std::error_code ec;
  if (path == "-" || path.rfind("pipe:", 0) == 0 || std::filesystem::is_fifo(path, ec)) return true;
  AVFormatContext* fmt = OpenInput(path, error);
  if (!fmt) return false;
  const bool picture = PictureStream(fmt) >= 0;
  avformat_close_input(&fmt);
  if (!picture) *error = path + " has no picture to show";
  return picture;
}

bool ClipReader::SetDeinterlace(Deinterlace mode) {
  Impl& m = *m_impl;
  const bool on = mode == Deinterlace::On || (mode == Deinterlace::Auto && !m_info.fieldOrder.empty());
  if (on && !m_info.still) m.deint = std::make_unique<Deinterlacer>(mode == Deinterlace::On);
  return m.deint != nullptr;
}

void ClipReader::SetDecoderThreads(int threads) { g_decoderThreads = threads; }

std::unique_ptr<ClipReader> ClipReader::Open(const std::string& path, std::string* error) {
  QuietLibraryLog();
  std::unique_ptr<ClipReader> r(new ClipReader);
  r->m_path = path;
  r->m_impl = std::make_unique<Impl>();
  Impl& m = *r->m_impl;

  // "-" is standard input, as the ffmpeg CLI takes it.
  const std::string source = path == "-" ? "pipe:0" : path;
  AVFormatContext* survey = OpenInput(source, error);
  if (!survey) return nullptr;
  // A pipe (a FIFO, standard input) can be read only once: the survey then
  // keeps the packets of the picture and the sound, and decoding takes them
  // from there. A file is read again instead, which costs no memory.
  const bool once = survey->pb && !(survey->pb->seekable & AVIO_SEEKABLE_NORMAL);
  const int v = PictureStream(survey);
  if (v < 0) {
    avformat_close_input(&survey);
    *error = path + " has no picture to show";
    return nullptr;
  }
  AVStream* vs = survey->streams[v];
  const AVRational base = av_guess_frame_rate(survey, vs, nullptr);
  const Rational rate = NominalRate(Rational{base.num, base.den},
                                    Rational{vs->avg_frame_rate.num, vs->avg_frame_rate.den});
  r->m_info.fps = rate;
  // Survey: the picture's packets and the time they span, without decoding.
  // The span, not the packet count, gives the length: a clip with dropped
  // frames or a varying rate lasts as long as it plays.
  const AVRational tb = vs->time_base;
  const std::int64_t frameTicks =
      std::max<std::int64_t>(1, av_rescale_q(1, AVRational{rate.den, rate.num}, tb));
  std::int64_t count = 0, minPts = INT64_MAX, maxEnd = INT64_MIN;
  const int sound = once ? av_find_best_stream(survey, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) : -1;
  for (;;) {
    PacketPtr pkt = AllocPacket();
    if (av_read_frame(survey, pkt.get()) < 0) break;
    // Packets an edit list cuts away are decoded but never shown.
    if (pkt->stream_index == v && !(pkt->flags & AV_PKT_FLAG_DISCARD)) {
      ++count;
      if (pkt->pts != AV_NOPTS_VALUE) {
        minPts = std::min(minPts, pkt->pts);
        // A packet without a duration lasts one frame.
        maxEnd = std::max(maxEnd, pkt->pts + (pkt->duration > 0 ? pkt->duration : frameTicks));
      }
    }
    if (once && pkt->stream_index == v) m.videoPackets.push_back(std::move(pkt));
    else if (once && sound >= 0 && pkt->stream_index == sound) m.audioPackets.push_back(std::move(pkt));
  }
  if (once) m.demuxEof = true;
  // Only a picture file is a still; one frame of a video is that frame.
  r->m_info.still = count == 1 && IsPictureFormat(survey->iformat->name);
  m.videoStart = minPts != INT64_MAX ? static_cast<double>(minPts) * av_q2d(tb) : 0.0;
  m.lengthSeconds = maxEnd != INT64_MIN ? static_cast<double>(maxEnd - minPts) * av_q2d(tb)
                                        : static_cast<double>(count) / rate.Value();
  r->m_info.frames =
      r->m_info.still || count == 0
          ? count
          : std::max<std::int64_t>(1, std::llround(m.lengthSeconds * rate.Value()));
  if (!once) avformat_close_input(&survey);
  if (count == 0) {
    avformat_close_input(&survey);
    *error = path + " has no frames";
    return nullptr;
  }

  m.fmt = once ? survey : OpenInput(source, error);
  if (!m.fmt) return nullptr;
  m.vIndex = v;
  m.vdec = OpenDecoder(m.fmt->streams[v], path, error);
  if (!m.vdec) return nullptr;
  r->m_info.width = m.vdec->width;
  r->m_info.height = m.vdec->height;
  if (r->m_info.width <= 0 || r->m_info.height <= 0) {
    // FFmpeg could not decode a picture to learn its size.
    *error = path + " is not a picture FFmpeg can read";
    return nullptr;
  }
  ReadGeometry(m.fmt, m.fmt->streams[v], &r->m_info, &m.turner);
  const int a = av_find_best_stream(m.fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (a >= 0) {
    std::string audioError;
    m.adec = OpenDecoder(m.fmt->streams[a], "the audio of " + path, &audioError);
    if (!m.adec) {
      *error = audioError;
      return nullptr;
    }
    m.aIndex = a;
    r->m_info.hasAudio = true;
    r->m_info.audio.sampleRate = m.adec->sample_rate > 0 ? m.adec->sample_rate : 48000;
    // Every channel is kept: the effects mix interleaved samples of any count.
    const AVChannelLayout& layout = m.adec->ch_layout;
    r->m_info.audio.channels = layout.nb_channels > 0 ? layout.nb_channels : 2;
    r->m_info.audio.layout = layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
  }
  for (unsigned i = 0; i < m.fmt->nb_streams; ++i) {
    if (static_cast<int>(i) != m.vIndex && static_cast<int>(i) != m.aIndex)
      m.fmt->streams[i]->discard = AVDISCARD_ALL;
  }
  r->m_info.pixelFormat = m.vdec->pix_fmt;
  switch (m.fmt->streams[v]->codecpar->field_order) {
    case AV_FIELD_TT:
    case AV_FIELD_TB: r->m_info.fieldOrder = "top field first"; break;
    case AV_FIELD_BB:
    case AV_FIELD_BT: r->m_info.fieldOrder = "bottom field first"; break;
    default: break;
  }
  r->m_info.metadata = ReadMetadata(m.fmt, m.vIndex, m.aIndex, m.videoStart);
  if (const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(m.vdec->pix_fmt)) {
    // A palette may or may not be transparent; it does not say here.
    // FFmpeg hands every 32-bit BMP over as BGRA, though an uncompressed
    // one's fourth byte is unused, and BMP alpha is rare: none is claimed,
    // as the host built without FFmpeg reads BMP.
    r->m_info.alpha = (d->flags & AV_PIX_FMT_FLAG_ALPHA) && !(d->flags & AV_PIX_FMT_FLAG_PAL) &&
                      m.vdec->codec_id != AV_CODEC_ID_BMP;
    for (int i = 0; i < d->nb_components; ++i) r->m_info.bitDepth = std::max(r->m_info.bitDepth, d->comp[i].depth);
  }
  m.audioFrame = AllocFrame();
  return r;
}

std::string DroppedWarning(const std::string& path, const ClipInfo& info) {
  const bool deep = info.bitDepth > 8;
  if (!info.alpha && !deep) return "";
  const std::string depth = std::to_string(info.bitDepth) + "-bit samples";
  const std::string what = info.alpha && deep ? "an alpha channel and " + depth + "; the alpha is dropped and the colour reduced to 8 bits"
                           : info.alpha       ? std::string("an alpha channel, which is dropped")
                                              : depth + ", which are reduced to 8 bits";
  return "warning: " + path + " has " + what + " (the effects work on 8-bit BGR)";
}

ClipReader::~ClipReader() = default;

std::uint64_t ClipReader::DecodedFrameBytes() const {
  const AVCodecContext* d = m_impl->vdec;
  const int w = std::max(d->width, d->coded_width), h = std::max(d->height, d->coded_height);
  const int bytes = d->pix_fmt != AV_PIX_FMT_NONE ? av_image_get_buffer_size(d->pix_fmt, w, h, 64) : -1;
  // A format not known before decoding: as much as 16-bit RGBA takes.
  if (bytes > 0) return static_cast<std::uint64_t>(bytes);
  return 8ull * static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
}

int ClipReader::DecoderFrames() const {
  // A picture file is one picture, decoded once.
  if (m_info.still) return 1;
  const AVCodecContext* d = m_impl->vdec;
  int references = 0;
  switch (d->codec_id) {
    case AV_CODEC_ID_H264:
    case AV_CODEC_ID_HEVC: {
      // The levels bound the pictures kept by their size: 16 at most, and
      // as many as fit in the largest level's 696 320 macroblocks.
      const std::int64_t blocks = static_cast<std::int64_t>((d->width + 15) / 16) * ((d->height + 15) / 16);
      references = static_cast<int>(std::clamp<std::int64_t>(696320 / std::max<std::int64_t>(1, blocks), 1, 16));
      break;
    }
    case AV_CODEC_ID_VP9:
    case AV_CODEC_ID_AV1: references = 8; break;
    case AV_CODEC_ID_VP8: references = 3; break;
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO:
    case AV_CODEC_ID_MPEG4: references = 2; break;
    default: references = 1; break;
  }
  // With the two pictures the reader shows and follows with.
  return DecoderThreads() + references + 2;
}

bool ClipReader::Trim(double start, double length, const std::string& name, std::string* error) {
  Impl& m = *m_impl;
  auto seconds = [](double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", s);
    return std::string(text);
  };
  if (m_info.still) {
    if (!std::isnan(length)) m.stillLength = length;
    return true;
  }
  if (start >= m.lengthSeconds) {
    *error = name + " starts at " + seconds(start) + ", past the end of the clip (" +
             seconds(m.lengthSeconds) + ")";
    return false;
  }
  m.startAt = start;
  m.lengthSeconds -= start;
  if (!std::isnan(length)) m.lengthSeconds = std::min(m.lengthSeconds, length);
  m_info.frames = std::max<std::int64_t>(1, std::llround(m.lengthSeconds * m_info.fps.Value()));
  return true;
}

std::int64_t ClipReader::FramesAt(Rational fps, double stillSeconds) const {
  if (m_info.still)
    return std::llround((m_impl->stillLength >= 0 ? m_impl->stillLength : stillSeconds) * fps.num / fps.den);
  if (static_cast<std::int64_t>(fps.num) * m_info.fps.den ==
      static_cast<std::int64_t>(m_info.fps.num) * fps.den)
    return m_info.frames;
  return std::max<std::int64_t>(1, std::llround(m_impl->lengthSeconds * fps.num / fps.den));
}

void ClipReader::FitInto(int width, int height, Rational sar, FitMode fit) {
  m_frame.width = width;
  m_frame.height = height;
  m_frame.sar = sar;
  m_frame.fit = fit;
}

Framing ClipReader::FramingOf(const AVFrame* f, const Framing& declared) const {
  if (m_frame.width <= 0 || (f->width == m_info.width && f->height == m_info.height)) return declared;
  return FitPicture(f->width, f->height, m_info.sar, m_frame.width, m_frame.height, m_frame.sar, m_frame.fit);
}

void ClipReader::Configure(Rational fps, AudioFormat audio) {
  m_impl->fps = fps;
  m_impl->audio = audio;
  // Without sound in the render its packets need not even be read.
  if (audio.channels <= 0 && m_impl->aIndex >= 0)
    m_impl->fmt->streams[m_impl->aIndex]->discard = AVDISCARD_ALL;
}

bool ClipReader::ReadPacket(int wantStream, std::string* error) {
  Impl& m = *m_impl;
  auto& want = wantStream == m.vIndex ? m.videoPackets : m.audioPackets;
  while (want.empty() && !m.demuxEof) {
    PacketPtr p = AllocPacket();
    const int r = av_read_frame(m.fmt, p.get());
    if (r == AVERROR_EOF) {
      m.demuxEof = true;
      break;
    }
    if (r < 0) {
      *error = MediaError(m_path, r, static_cast<double>(m.decodedVideo) * m_info.fps.den / m_info.fps.num);
      return false;
    }
    if (p->stream_index == m.vIndex) {
      m.videoPackets.push_back(std::move(p));
    } else if (p->stream_index == m.aIndex) {
      m.audioPackets.push_back(std::move(p));
    }
  }
  return true;
}

bool ClipReader::DecodeVideo(FramePtr* out, std::string* error) {
  Impl& m = *m_impl;
  out->reset();
  if (m.videoEof) return true;
  FramePtr f = AllocFrame();
  auto deliver = [&](FramePtr frame) {
    ++m.decodedVideo;
    if (m.turner && !m.turner->Apply(&frame, error)) {
      *error = "cannot turn the pictures of " + m_path + " upright: " + *error;
      return false;
    }
    *out = std::move(frame);
    return true;
  };
  const AVRational tb = m.fmt->streams[m.vIndex]->time_base;
  for (;;) {
    if (m.deint) {
      // Its pictures lag a frame behind the decoder's.
      FramePtr done;
      const int got = m.deint->Pull(&done, error);
      if (got == 1) return deliver(std::move(done));
      if (got < -1) return false;
      if (got == -1 || m.deintFlushed) {
        m.videoEof = true;
        return true;
      }
    }
    int r = avcodec_receive_frame(m.vdec, f.get());
    if (r == 0) {
      if (!m.deint) return deliver(std::move(f));
      if (!m.deint->Push(f.get(), tb, error)) return false;
      av_frame_unref(f.get());
      continue;
    }
    if (r == AVERROR_EOF) {
      if (m.deint && !m.deintFlushed) {
        m.deintFlushed = true;
        if (!m.deint->Push(nullptr, tb, error)) return false;
        continue;
      }
      m.videoEof = true;
      return true;
    }
    if (r != AVERROR(EAGAIN)) {
      *error = MediaError(m_path, r, static_cast<double>(m.decodedVideo) * m_info.fps.den / m_info.fps.num);
      return false;
    }
    if (!ReadPacket(m.vIndex, error)) return false;
    if (!m.videoPackets.empty()) {
      PacketPtr p = std::move(m.videoPackets.front());
      m.videoPackets.pop_front();
      r = avcodec_send_packet(m.vdec, p.get());
      // A damaged packet costs its picture (the previous one is shown on);
      // a clip with no decodable picture at all is refused by NextVideo.
      if (r == AVERROR_INVALIDDATA) continue;
    } else if (!m.videoFlushed) {
      m.videoFlushed = true;
      r = avcodec_send_packet(m.vdec, nullptr);
    } else {
      m.videoEof = true;
      return true;
    }
    if (r < 0 && r != AVERROR(EAGAIN) && r != AVERROR_EOF) {
      *error = MediaError(m_path, r, static_cast<double>(m.decodedVideo) * m_info.fps.den / m_info.fps.num);
      return false;
    }
  }
}

bool ClipReader::NextVideo(const AVFrame** frame, std::string* error) {
  Impl& m = *m_impl;
  const AVRational tb = m.fmt->streams[m.vIndex]->time_base;
  const double ownStep = static_cast<double>(m_info.fps.den) / m_info.fps.num;
  auto timeOf = [&](const AVFrame* f, std::int64_t ordinal) {
    return f->best_effort_timestamp != AV_NOPTS_VALUE
               ? static_cast<double>(f->best_effort_timestamp) * av_q2d(tb)
               : m.videoStart + static_cast<double>(ordinal) * ownStep;
  };
  if (!m.cur) {
    if (!DecodeVideo(&m.cur, error)) return false;
    if (!m.cur) {
      *error = "cannot decode any picture of " + m_path;
      return false;
    }
    if (!DecodeVideo(&m.next, error)) return false;
  }
  // Show the frame on screen at this output frame's time: the latest one
  // whose timestamp is at or before it. Timestamps are rounded to the time
  // base (milliseconds in Matroska), so half a tick, and never more than a
  // quarter of an output frame, still counts as on time.
  const double step = static_cast<double>(m.fps.den) / m.fps.num;
  const double slack = std::min(0.5 * av_q2d(tb), 0.25 * step) + 1e-9;
  const double threshold = m.videoStart + m.startAt + static_cast<double>(m.delivered) * step + slack;
  while (m.next && timeOf(m.next.get(), m.decodedVideo - 1) <= threshold) {
    m.cur = std::move(m.next);
    if (!DecodeVideo(&m.next, error)) return false;
  }
  ++m.delivered;
  *frame = m.cur.get();
  return true;
}

bool ClipReader::FillAudio(std::int64_t samples, std::string* error) {
  Impl& m = *m_impl;
  const int ch = m.audio.channels;
  auto available = [&] { return static_cast<std::int64_t>(m.fifo.size() - m.fifoHead) / ch; };
  while (available() < samples && !m.audioEof && m.adec) {
    int r = avcodec_receive_frame(m.adec, m.audioFrame.get());
    if (r == 0) {
      AVFrame* f = m.audioFrame.get();
      if (f->ch_layout.nb_channels <= 0 || f->sample_rate <= 0 || f->nb_samples <= 0) {
        // Nothing a resampler could take: the frame's samples are lost.
        av_frame_unref(f);
        continue;
      }
      // A stream may change its channels, layout, rate or sample format at
      // any frame (concatenated streams do): the resampler follows each
      // frame's own, finishing what it holds before it is made anew.
      if (!m.swr || av_channel_layout_compare(&f->ch_layout, &m.swrLayout) != 0 ||
          f->format != m.swrFormat || f->sample_rate != m.swrRate) {
        if (m.swr) DrainResampler(m.swr, &m.fifo, ch);
        // Clip B comes in clip A's layout.
        AVChannelLayout outLayout = ChannelLayoutOf(m.audio);
        const bool made = OpenResampler(&m.swr, outLayout, AV_SAMPLE_FMT_S16, m.audio.sampleRate, f->ch_layout,
                                        static_cast<AVSampleFormat>(f->format), f->sample_rate);
        if (!made) {
          *error = "cannot convert the " + DescribeLayout(f->ch_layout) + " sound of " + m_path + " at " +
                   std::to_string(f->sample_rate) + " Hz to the render's " + DescribeLayout(outLayout);
          av_channel_layout_uninit(&outLayout);
          return false;
        }
        av_channel_layout_uninit(&outLayout);
        av_channel_layout_uninit(&m.swrLayout);
        av_channel_layout_copy(&m.swrLayout, &f->ch_layout);
        m.swrFormat = f->format;
        m.swrRate = f->sample_rate;
      }
      if (!m.audioAligned) {
        // Line the sound up with the first picture.
        m.audioAligned = true;
        const AVRational tb = m.fmt->streams[m.aIndex]->time_base;
        if (f->best_effort_timestamp != AV_NOPTS_VALUE) {
          const double start = static_cast<double>(f->best_effort_timestamp) * av_q2d(tb);
          const std::int64_t shift =
              std::llround((start - m.videoStart - m.startAt) * m.audio.sampleRate);
          if (shift > 0) m.fifo.insert(m.fifo.end(), static_cast<std::size_t>(shift) * ch, 0);
          if (shift < 0) m.dropSamples = -shift;
        }
      }
      const int outMax = swr_get_out_samples(m.swr, f->nb_samples);
      const std::size_t at = m.fifo.size();
      m.fifo.resize(at + static_cast<std::size_t>(std::max(outMax, 0)) * ch);
      std::uint8_t* outPlanes[1] = {reinterpret_cast<std::uint8_t*>(m.fifo.data() + at)};
      const int got = swr_convert(m.swr, outPlanes, outMax,
                                  const_cast<const std::uint8_t**>(f->extended_data), f->nb_samples);
      m.fifo.resize(at + static_cast<std::size_t>(std::max(got, 0)) * ch);
      av_frame_unref(f);
    } else if (r == AVERROR_EOF) {
      m.audioEof = true;
      if (m.swr) DrainResampler(m.swr, &m.fifo, ch);
    } else if (r == AVERROR(EAGAIN)) {
      if (!ReadPacket(m.aIndex, error)) return false;
      if (!m.audioPackets.empty()) {
        PacketPtr p = std::move(m.audioPackets.front());
        m.audioPackets.pop_front();
        r = avcodec_send_packet(m.adec, p.get());
        // A damaged audio packet costs its samples, not the render.
        if (r == AVERROR_INVALIDDATA) continue;
      } else if (!m.audioFlushed) {
        m.audioFlushed = true;
        r = avcodec_send_packet(m.adec, nullptr);
      } else {
        m.audioEof = true;
      }
      if (r < 0 && r != AVERROR(EAGAIN) && r != AVERROR_EOF) {
        *error = MediaError("the audio of " + m_path, r, static_cast<double>(m.decodedVideo) * m_info.fps.den / m_info.fps.num);
        return false;
      }
    } else {
      *error = MediaError("the audio of " + m_path, r, static_cast<double>(m.decodedVideo) * m_info.fps.den / m_info.fps.num);
      return false;
    }
    if (m.dropSamples > 0) {
      const std::int64_t drop = std::min<std::int64_t>(m.dropSamples, available());
      m.fifoHead += static_cast<std::size_t>(drop) * ch;
      m.dropSamples -= drop;
    }
  }
  return true;
}

bool ClipReader::ReadAudio(std::int16_t* dst, std::int64_t samples, std::string* error) {
  Impl& m = *m_impl;
  const int ch = m.audio.channels;
  if (ch <= 0) return true;  // a render without sound
  if (!FillAudio(samples, error)) return false;
  const std::size_t want = static_cast<std::size_t>(samples) * ch;
  const std::size_t have = std::min(want, m.fifo.size() - m.fifoHead);
  // An empty queue has no storage: no block copy from a null pointer.
  if (have != 0) std::memcpy(dst, m.fifo.data() + m.fifoHead, have * sizeof(std::int16_t));
  if (want != have) std::memset(dst + have, 0, (want - have) * sizeof(std::int16_t));
  m.fifoHead += have;
  if (m.fifoHead > 65536 && m.fifoHead * 2 > m.fifo.size()) {
    m.fifo.erase(m.fifo.begin(), m.fifo.begin() + static_cast<std::ptrdiff_t>(m.fifoHead));
    m.fifoHead = 0;
  }
  return true;
}

}  // namespace dravik::render
