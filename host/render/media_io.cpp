/*
 * Decodes clips and still pictures, converts pixel formats and row order, and encodes pictures and
 * sound to files, with FFmpeg doing the codec work. A reader splits the file into one packet queue
 * per stream, so a pull for pictures may also queue sound packets, and the reverse. A writer sends
 * the encoded packets of both streams through one drain into the interleaving muxer. A reader has
 * to be configured before pictures or sound are pulled, and a writer has to be finished before its
 * file is complete. Ordinary failures come back as false or null with a text in `error`, while
 * failed frame and packet allocations throw.
 */
#include "media_io.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>

namespace dravik::render {

// av_strerror puts a generic text in the buffer even for a code it does not know, so its result
// needs no check.
std::string AvError(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

// av_frame_free drops the frame's references to its buffers as well as the struct; a buffer that a
// codec still references lives on.
void FrameDeleter::operator()(AVFrame* f) const { av_frame_free(&f); }
// The frame comes without pixel or sample storage: a decoder fills it, or the caller sets format
// and size and then calls av_frame_get_buffer. It throws instead of returning null, so callers do
// not test the result.
FramePtr AllocFrame() {
  AVFrame* f = av_frame_alloc();
  if (!f) throw std::bad_alloc();
  return FramePtr(f);
}

namespace {

struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
PacketPtr AllocPacket() {
  AVPacket* p = av_packet_alloc();
  if (!p) throw std::bad_alloc();
  return PacketPtr(p);
}

// Grey formats have fewer than three components and count as not YUV here, so Prepare gives them
// the default coefficients. An unknown format has no descriptor and is also false.
bool IsYuv(AVPixelFormat f) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(f);
  return d && !(d->flags & AV_PIX_FMT_FLAG_RGB) && d->nb_components >= 3;
}

// Coefficients of a YUV source: its tag, or what players assume untagged.
int SourceColorspace(const AVFrame* f) {
  // The default case takes untagged frames and tags not listed here, and goes by height: 1920x1080
  // is read as BT.709, 720x576 as BT.601.
  switch (f->colorspace) {
    case AVCOL_SPC_BT709: return SWS_CS_ITU709;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M: return SWS_CS_ITU601;
    case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
    default: return f->height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
  }
}

// The deprecated J formats carry full range in the format itself.
AVPixelFormat PlainFormat(AVPixelFormat f, bool* fullRange) {
  // `*fullRange` is only ever set to true, so the caller must initialise it. Prepare seeds it from
  // the frame's range tag, and either source is enough to make the picture full range.
  switch (f) {
    case AV_PIX_FMT_YUVJ420P: *fullRange = true; return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: *fullRange = true; return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: *fullRange = true; return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: *fullRange = true; return AV_PIX_FMT_YUV440P;
    default: return f;
  }
}

}  // namespace

// ---- Conversion -------------------------------------------------------------

FrameConverter::FrameConverter() = default;
// A converter that never ran still holds null, which sws_freeContext accepts.
FrameConverter::~FrameConverter() { sws_freeContext(m_ctx); }

namespace {
// Returns a scaler for this source and target. The old context is reused when sizes and formats
// match and is otherwise freed by sws_getCachedContext, so the caller must store the result over
// the pointer it passed in.
SwsContext* Prepare(SwsContext* ctx, const AVFrame* src, int w, int h, AVPixelFormat dstFmt,
                    bool dstYuv709) {
  bool srcFull = src->color_range == AVCOL_RANGE_JPEG;
  const AVPixelFormat srcFmt = PlainFormat(static_cast<AVPixelFormat>(src->format), &srcFull);
  ctx = sws_getCachedContext(ctx, src->width, src->height, srcFmt, w, h, dstFmt,
                             SWS_BICUBIC, nullptr, nullptr,
                             nullptr);
  if (!ctx) throw std::runtime_error("cannot convert the picture's pixel format");
  // The colour details are set on each call because they are not part of what the cached context
  // is matched on: two clips of equal size and format can still differ in matrix or range.
  const int* srcTable = sws_getCoefficients(IsYuv(srcFmt) ? SourceColorspace(src) : SWS_CS_DEFAULT);
  const int* dstTable = sws_getCoefficients(dstYuv709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT);
  // Target range 0 is limited range, which the writer also tags on its YUV output. Brightness 0
  // and 1 << 16 for contrast and saturation (1.0 in 16.16 fixed point) leave the picture
  // unadjusted.
  sws_setColorspaceDetails(ctx, srcTable, srcFull ? 1 : 0, dstTable, 0, 0, 1 << 16, 1 << 16);
  return ctx;
}
}  // namespace

// `dst` must hold 3 * width * height bytes, with no padding between rows. A width of 1920 is
// written straight into it; 1918 is not a multiple of 16 and goes through m_scratch.
void FrameConverter::ToBgr(const AVFrame* src, std::uint8_t* dst, int width, int height) {
  m_ctx = Prepare(m_ctx, src, width, height, AV_PIX_FMT_BGR24, false);
  const std::size_t row = static_cast<std::size_t>(3) * width;
  if (width % 16 == 0) {
    // The host's rows run bottom-up: start at the last row, step backwards.
    std::uint8_t* planes[4] = {dst + (height - 1) * row};
    // Packed BGR uses a single plane, so the other three strides and pointers stay zero.
    int strides[4] = {-static_cast<int>(row)};
    sws_scale(m_ctx, src->data, src->linesize, 0, src->height, planes, strides);
    return;
  }
  // swscale writes whole blocks of 16 pixels, past the end of a shorter
  // row; walking backwards that would overwrite rows already written, and
  // the first row would run past the buffer. Such widths go through rows
  // with room to spare.
  const std::size_t stride = (row + 63) / 64 * 64 + 64;
  // The stride is the row rounded up to 64 bytes plus 64 spare: a width of 100 has 300-byte rows,
  // rounded to 320, giving 384. The vector keeps its capacity, so later frames of the same size
  // allocate nothing.
  m_scratch.resize(stride * height);
  std::uint8_t* planes[4] = {m_scratch.data()};
  int strides[4] = {static_cast<int>(stride)};
  sws_scale(m_ctx, src->data, src->linesize, 0, src->height, planes, strides);
  // The scratch picture is top-down, so its row 0 lands in the last row of `dst`. Only `row` bytes
  // are copied, which leaves the spill past the row's end behind.
  for (int y = 0; y < height; ++y)
    std::memcpy(dst + (height - 1 - y) * row, m_scratch.data() + y * stride, row);
}

void FrameConverter::ToFrame(const AVFrame* src, AVFrame* dst) {
  const bool yuv = IsYuv(static_cast<AVPixelFormat>(dst->format));
  m_ctx = Prepare(m_ctx, src, dst->width, dst->height, static_cast<AVPixelFormat>(dst->format), yuv);
  sws_scale(m_ctx, src->data, src->linesize, 0, src->height, dst->data, dst->linesize);
}

// Flips the picture without copying it, by describing the bottom-up rows as a top-down frame with
// a negative stride. For 4 x 3 pixels a row is 12 bytes: the view starts at byte 24, the top row,
// and steps by -12.
void FrameConverter::BgrToFrame(const std::uint8_t* bgr, int width, int height, AVFrame* dst) {
  // The view lives on the stack and owns nothing, so it must not reach av_frame_free. The
  // const_cast below holds because the view is only used as a source.
  AVFrame view{};
  view.format = AV_PIX_FMT_BGR24;
  view.width = width;
  view.height = height;
  view.color_range = AVCOL_RANGE_JPEG;
  view.data[0] = const_cast<std::uint8_t*>(bgr) + static_cast<std::size_t>(height - 1) * 3 * width;
  view.linesize[0] = -3 * width;
  ToFrame(&view, dst);
}

// ---- Reading ----------------------------------------------------------------

struct ClipReader::Impl {
  AVFormatContext* fmt = nullptr;
  AVCodecContext* vdec = nullptr;
  AVCodecContext* adec = nullptr;
  SwrContext* swr = nullptr;
  int vIndex = -1;
  int aIndex = -1;
  // Packets read from the file but not yet sent to their decoder. Whichever stream is pulled fills
  // both queues.
  std::deque<PacketPtr> videoPackets, audioPackets;
  bool demuxEof = false;
  // "Flushed" means the decoder was sent its closing null packet; "Eof" means it has no more
  // frames to give. Frames can still come out between the two.
  bool videoFlushed = false, videoEof = false;
  bool audioFlushed = false, audioEof = false;
  // The earliest picture timestamp, used as time zero by both NextVideo and the alignment of the
  // sound.
  double videoStart = 0;      // seconds
  double lengthSeconds = 0;   // of the picture, at its own timing
  // Pictures decoded so far, so the newest one has the index decodedVideo - 1.
  std::int64_t decodedVideo = 0;

  Rational fps;
  AudioFormat audio;
  // Output frames handed out so far; it sets the output time of the next one.
  std::int64_t delivered = 0;
  // `cur` is the picture being shown and `next` the one decoded ahead of it. `next` is null once
  // the clip has run out.
  FramePtr cur, next;

  // Interleaved 16-bit values in the configured format. Unread ones start at fifoHead, which
  // counts single values, not samples per channel.
  std::vector<std::int16_t> fifo;
  std::size_t fifoHead = 0;
  bool audioAligned = false;
  // Samples per channel still to be thrown away because the sound starts before the picture.
  std::int64_t dropSamples = 0;
  FramePtr audioFrame;

  // These calls accept null, so a reader that Open gave up on halfway is released the same way.
  ~Impl() {
    swr_free(&swr);
    avcodec_free_context(&vdec);
    avcodec_free_context(&adec);
    avformat_close_input(&fmt);
  }
};

namespace {
// The caller owns the context. Null means failure with `*error` set; running out of memory throws.
AVCodecContext* OpenDecoder(AVStream* st, std::string* error) {
  const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
  if (!codec) {
    *error = std::string("no decoder for ") + avcodec_get_name(st->codecpar->codec_id);
    return nullptr;
  }
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  if (!ctx) throw std::bad_alloc();
  avcodec_parameters_to_context(ctx, st->codecpar);
  // Tells the decoder the unit of the packet timestamps, which it cannot learn from the codec
  // parameters.
  ctx->pkt_timebase = st->time_base;
  // Two clips decode side by side while the encoder takes most of the
  // machine; each decoder thread also holds frames of its own.
  ctx->thread_count = 4;
  const int r = avcodec_open2(ctx, codec, nullptr);
  if (r < 0) {
    *error = std::string("cannot open the ") + codec->name + " decoder: " + AvError(r);
    // Also sets ctx to null, so the return below reports the failure.
    avcodec_free_context(&ctx);
  }
  return ctx;
}

AVFormatContext* OpenInput(const std::string& path, std::string* error) {
  AVFormatContext* fmt = nullptr;
  // On failure avformat_open_input frees what it made and leaves fmt null, so nothing needs
  // closing here.
  int r = avformat_open_input(&fmt, path.c_str(), nullptr, nullptr);
  if (r < 0) {
    *error = r == AVERROR_EOF ? path + " has no frames" : "cannot read " + path + ": " + AvError(r);
    return nullptr;
  }
  r = avformat_find_stream_info(fmt, nullptr);
  if (r < 0) {
    // A container that ends before its first packet holds no frames.
    *error = r == AVERROR_EOF ? path + " has no frames" : "cannot read " + path + ": " + AvError(r);
    avformat_close_input(&fmt);
  }
  return fmt;
}
}  // namespace

// The static is initialised on the first call only, even when several threads arrive together, so
// later calls do not set the level again.
void QuietLibraryLog() {
  // Problems reach the user as one line of ours; FFmpeg's own chatter
  // (font choice, stream details, its view of a damaged file) would bury it.
  static const bool once = (av_log_set_level(AV_LOG_QUIET), true);
  (void)once;
}

// Returns null with `*error` set when the clip cannot be used. The file is opened twice, once for
// the survey and once for decoding, and the survey is closed before the second open.
std::unique_ptr<ClipReader> ClipReader::Open(const std::string& path, std::string* error) {
  QuietLibraryLog();
  std::unique_ptr<ClipReader> r(new ClipReader);
  r->m_path = path;
  r->m_impl = std::make_unique<Impl>();
  Impl& m = *r->m_impl;

  // Survey: count the picture's packets and find its time range without
  // decoding, then start again from the beginning.
  AVFormatContext* survey = OpenInput(path, error);
  if (!survey) return nullptr;
  int v = av_find_best_stream(survey, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  // Cover art in a music file is listed as a video stream; without this test it would pass for a
  // one-picture clip.
  if (v >= 0 && (survey->streams[v]->disposition & AV_DISPOSITION_ATTACHED_PIC)) v = -1;
  if (v < 0) {
    avformat_close_input(&survey);
    *error = path + " has no picture to show";
    return nullptr;
  }
  const AVRational tb = survey->streams[v]->time_base;
  // The extreme start values double as "no packet had a timestamp" and are tested for below.
  std::int64_t count = 0, minPts = INT64_MAX, maxEnd = INT64_MIN;
  AVPacket* pkt = av_packet_alloc();
  while (av_read_frame(survey, pkt) >= 0) {
    if (pkt->stream_index == v) {
      ++count;
      if (pkt->pts != AV_NOPTS_VALUE) {
        minPts = std::min(minPts, pkt->pts);
        // Packets arrive in decoding order, so the last one read need not be the last one shown;
        // hence the minimum and maximum over the whole stream.
        maxEnd = std::max(maxEnd, pkt->pts + std::max<std::int64_t>(pkt->duration, 0));
      }
    }
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  AVStream* vs = survey->streams[v];
  // The average rate is preferred and r_frame_rate is the fallback. If the choice is not positive
  // or is above 1000 per second, 25 is used.
  AVRational rate = vs->avg_frame_rate.num > 0 && vs->avg_frame_rate.den > 0 ? vs->avg_frame_rate
                                                                                : vs->r_frame_rate;
  if (rate.num <= 0 || rate.den <= 0 || av_q2d(rate) > 1000) rate = AVRational{25, 1};
  // Brings the rate to lowest terms, 50/2 to 25/1, and bounds both parts so that the products in
  // FramesAt stay small.
  av_reduce(&rate.num, &rate.den, rate.num, rate.den, 1 << 20);
  r->m_info.fps = Rational{rate.num, rate.den};
  r->m_info.frames = count;
  // A single packet makes the clip a still, whose length comes from the caller of FramesAt and not
  // from the file.
  r->m_info.still = count == 1;
  m.videoStart = minPts != INT64_MAX ? static_cast<double>(minPts) * av_q2d(tb) : 0.0;
  double length = count / av_q2d(rate);
  // Without usable timestamps, or for one packet with no duration, the length stays at count over
  // rate.
  if (maxEnd != INT64_MIN && maxEnd > minPts) {
    // Packets without a duration end one frame after they start.
    const double byTime = static_cast<double>(maxEnd - minPts) * av_q2d(tb);
    length = std::max(byTime, (count > 0 ? 1.0 : 0.0) / av_q2d(rate));
    // Picks whichever candidate lies nearer to count over rate. With 100 frames at 25 per second
    // and no durations, byTime is 3.96 and lastFrame 4.00, so 4.00 wins. With durations they are
    // 4.00 and 4.04, and byTime stays.
    const double lastFrame = byTime + 1.0 / av_q2d(rate);
    if (std::fabs(lastFrame - count / av_q2d(rate)) < std::fabs(byTime - count / av_q2d(rate)))
      length = lastFrame;
  }
  m.lengthSeconds = length;
  avformat_close_input(&survey);
  if (count == 0) {
    *error = path + " has no frames";
    return nullptr;
  }

  m.fmt = OpenInput(path, error);
  if (!m.fmt) return nullptr;
  // The index found in the survey is used on this second context, so both opens have to number the
  // streams alike.
  m.vIndex = v;
  m.vdec = OpenDecoder(m.fmt->streams[v], error);
  if (!m.vdec) return nullptr;
  r->m_info.width = m.vdec->width;
  r->m_info.height = m.vdec->height;
  if (r->m_info.width <= 0 || r->m_info.height <= 0) {
    *error = path + " has a picture of no size";
    return nullptr;
  }
  const int a = av_find_best_stream(m.fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (a >= 0) {
    std::string audioError;
    m.adec = OpenDecoder(m.fmt->streams[a], &audioError);
    // A clip whose sound has no working decoder is refused here, not opened as silent.
    if (!m.adec) {
      *error = path + ": " + audioError;
      return nullptr;
    }
    m.aIndex = a;
    r->m_info.hasAudio = true;
    r->m_info.audio.sampleRate = m.adec->sample_rate > 0 ? m.adec->sample_rate : 48000;
    // Mono stays mono and other layouts are reported as stereo, so a six-channel clip shows up as
    // 2. The resampler in FillAudio mixes to whatever Configure was given.
    r->m_info.audio.channels = m.adec->ch_layout.nb_channels == 1 ? 1 : 2;
  }
  // Lets the demuxer skip streams nobody reads, such as subtitles or a second sound track.
  for (unsigned i = 0; i < m.fmt->nb_streams; ++i) {
    if (static_cast<int>(i) != m.vIndex && static_cast<int>(i) != m.aIndex)
      m.fmt->streams[i]->discard = AVDISCARD_ALL;
  }
  m.audioFrame = AllocFrame();
  return r;
}

ClipReader::~ClipReader() = default;

// Length in frames at the output rate. At the clip's own rate it is the exact packet count;
// otherwise it comes from the length in seconds: 4 s at 30000/1001 gives 119.88, rounded to 120.
std::int64_t ClipReader::FramesAt(Rational fps, double stillSeconds) const {
  if (m_info.still) return std::llround(stillSeconds * fps.num / fps.den);
  // Cross-multiplying compares the rates without rounding, so 50/2 equals 25/1.
  if (static_cast<std::int64_t>(fps.num) * m_info.fps.den ==
      static_cast<std::int64_t>(m_info.fps.num) * fps.den)
    return m_info.frames;
  return std::llround(m_impl->lengthSeconds * fps.num / fps.den);
}

// Call this before the first NextVideo or ReadAudio. The resampler is built once, from the first
// decoded sound frame, so a different audio format set after that does not rebuild it.
void ClipReader::Configure(Rational fps, AudioFormat audio) {
  m_impl->fps = fps;
  m_impl->audio = audio;
}

// Reads until the wanted queue has a packet or the file ends, and files the other stream's packets
// on the way. True with an empty queue means the end of the file, so callers must look at the
// queue. Pulling one stream far ahead keeps the other's packets in memory.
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
      *error = "cannot read " + m_path + ": " + AvError(r);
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

// True with a null `*out` means the clip has ended; false means an error.
bool ClipReader::DecodeVideo(FramePtr* out, std::string* error) {
  Impl& m = *m_impl;
  out->reset();
  if (m.videoEof) return true;
  FramePtr f = AllocFrame();
  for (;;) {
    // Frames are asked for before packets are sent, because one packet may yield no frame yet or
    // the decoder may still hold several.
    int r = avcodec_receive_frame(m.vdec, f.get());
    if (r == 0) {
      ++m.decodedVideo;
      *out = std::move(f);
      return true;
    }
    if (r == AVERROR_EOF) {
      m.videoEof = true;
      return true;
    }
    if (r != AVERROR(EAGAIN)) {
      *error = "cannot decode " + m_path + ": " + AvError(r);
      return false;
    }
    if (!ReadPacket(m.vIndex, error)) return false;
    if (!m.videoPackets.empty()) {
      // The decoder takes its own reference to the data, so the packet can be freed at the end of
      // this block.
      PacketPtr p = std::move(m.videoPackets.front());
      m.videoPackets.pop_front();
      r = avcodec_send_packet(m.vdec, p.get());
      // A damaged packet costs its picture (the previous one is shown on);
      // a clip with no decodable picture at all is refused by NextVideo.
      if (r == AVERROR_INVALIDDATA) continue;
    } else if (!m.videoFlushed) {
      // The null packet starts draining, which releases the pictures the decoder held back for
      // reordering. It is sent once.
      m.videoFlushed = true;
      r = avcodec_send_packet(m.vdec, nullptr);
    } else {
      m.videoEof = true;
      return true;
    }
    if (r < 0 && r != AVERROR(EAGAIN) && r != AVERROR_EOF) {
      *error = "cannot decode " + m_path + ": " + AvError(r);
      return false;
    }
  }
}

// Resamples the clip to the output rate by repeating or skipping pictures. `*frame` belongs to the
// reader and may be gone after the next call. Past the end of the clip `next` is null, so the last
// picture is repeated; a still works the same way.
bool ClipReader::NextVideo(const AVFrame** frame, std::string* error) {
  Impl& m = *m_impl;
  const AVRational tb = m.fmt->streams[m.vIndex]->time_base;
  const double ownStep = static_cast<double>(m_info.fps.den) / m_info.fps.num;
  // A picture without a timestamp is placed by its index at the clip's own rate.
  auto timeOf = [&](const AVFrame* f, std::int64_t ordinal) {
    return f->best_effort_timestamp != AV_NOPTS_VALUE
               ? static_cast<double>(f->best_effort_timestamp) * av_q2d(tb)
               : m.videoStart + static_cast<double>(ordinal) * ownStep;
  };
  if (!m.cur) {
    // The first call decodes two pictures, since choosing one needs the start of the following
    // one.
    if (!DecodeVideo(&m.cur, error)) return false;
    if (!m.cur) {
      *error = "cannot decode any picture of " + m_path;
      return false;
    }
    if (!DecodeVideo(&m.next, error)) return false;
  }
  // Show the latest frame that starts by the middle of this output frame.
  const double step = static_cast<double>(m.fps.den) / m.fps.num;
  // At 25 per second shown at 50, the step is 0.02 and the thresholds are 0.01, 0.03, 0.05 and
  // 0.07. Pictures starting at 0.00 and 0.04 are therefore each shown twice.
  const double threshold = m.videoStart + static_cast<double>(m.delivered) * step + 0.5 * step;
  // The small tolerance keeps a picture that starts exactly on the threshold from being missed
  // through rounding. At a lower output rate the loop passes over several pictures in one call.
  while (m.next && timeOf(m.next.get(), m.decodedVideo - 1) <= threshold + 1e-9) {
    m.cur = std::move(m.next);
    if (!DecodeVideo(&m.next, error)) return false;
  }
  ++m.delivered;
  *frame = m.cur.get();
  return true;
}

// Decodes until `samples` samples per channel are queued or the sound ends. Falling short is not
// an error: ReadAudio fills the gap.
bool ClipReader::FillAudio(std::int64_t samples, std::string* error) {
  Impl& m = *m_impl;
  const int ch = m.audio.channels;
  auto available = [&] { return static_cast<std::int64_t>(m.fifo.size() - m.fifoHead) / ch; };
  while (available() < samples && !m.audioEof && m.adec) {
    int r = avcodec_receive_frame(m.adec, m.audioFrame.get());
    if (r == 0) {
      AVFrame* f = m.audioFrame.get();
      // The resampler waits for the first decoded frame, because that frame carries the actual
      // sample format, rate and layout.
      if (!m.swr) {
        AVChannelLayout outLayout;
        av_channel_layout_default(&outLayout, ch);
        r = swr_alloc_set_opts2(&m.swr, &outLayout, AV_SAMPLE_FMT_S16, m.audio.sampleRate,
                                &f->ch_layout, static_cast<AVSampleFormat>(f->format),
                                f->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&outLayout);
        if (r < 0 || swr_init(m.swr) < 0) {
          *error = "cannot convert the audio of " + m_path;
          return false;
        }
      }
      if (!m.audioAligned) {
        // Line the sound up with the first picture.
        m.audioAligned = true;
        const AVRational tb = m.fmt->streams[m.aIndex]->time_base;
        if (f->best_effort_timestamp != AV_NOPTS_VALUE) {
          const double start = static_cast<double>(f->best_effort_timestamp) * av_q2d(tb);
          // Sound that starts 0.5 s after the picture at 48000 Hz gives a shift of 24000, queued
          // as silence. A start 0.5 s early gives -24000, and that many samples per channel are
          // dropped.
          const std::int64_t shift = std::llround((start - m.videoStart) * m.audio.sampleRate);
          if (shift > 0) m.fifo.insert(m.fifo.end(), static_cast<std::size_t>(shift) * ch, 0);
          if (shift < 0) m.dropSamples = -shift;
        }
      }
      // An upper bound that includes samples the resampler still holds. The queue grows by that
      // much and is cut back below to what was really produced.
      const int outMax = swr_get_out_samples(m.swr, f->nb_samples);
      const std::size_t at = m.fifo.size();
      m.fifo.resize(at + static_cast<std::size_t>(std::max(outMax, 0)) * ch);
      // This pointer must be taken after the resize, which may move the storage.
      std::uint8_t* outPlanes[1] = {reinterpret_cast<std::uint8_t*>(m.fifo.data() + at)};
      const int got = swr_convert(m.swr, outPlanes, outMax,
                                  const_cast<const std::uint8_t**>(f->extended_data), f->nb_samples);
      m.fifo.resize(at + static_cast<std::size_t>(std::max(got, 0)) * ch);
      // Releases the decoded samples so the same frame can be used again.
      av_frame_unref(f);
    } else if (r == AVERROR_EOF) {
      m.audioEof = true;
      if (m.swr) {
        // The resampler keeps a short tail when it changes the rate. Converting with no input
        // brings it out, or the last samples would be lost.
        const int outMax = swr_get_out_samples(m.swr, 0);
        if (outMax > 0) {
          const std::size_t at = m.fifo.size();
          m.fifo.resize(at + static_cast<std::size_t>(outMax) * ch);
          std::uint8_t* outPlanes[1] = {reinterpret_cast<std::uint8_t*>(m.fifo.data() + at)};
          const int got = swr_convert(m.swr, outPlanes, outMax, nullptr, 0);
          m.fifo.resize(at + static_cast<std::size_t>(std::max(got, 0)) * ch);
        }
      }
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
        *error = "cannot decode the audio of " + m_path + ": " + AvError(r);
        return false;
      }
    } else {
      *error = "cannot decode the audio of " + m_path + ": " + AvError(r);
      return false;
    }
    // One decoded frame may be shorter than what is to be dropped, so the rest carries over to the
    // next round. Dropping lowers available(), which keeps the loop decoding.
    if (m.dropSamples > 0) {
      const std::int64_t drop = std::min<std::int64_t>(m.dropSamples, available());
      m.fifoHead += static_cast<std::size_t>(drop) * ch;
      m.dropSamples -= drop;
    }
  }
  return true;
}

// Fills exactly `samples` samples per channel, with silence after the sound ends or when the clip
// has none, so the caller needs no separate case for silent clips.
bool ClipReader::ReadAudio(std::int16_t* dst, std::int64_t samples, std::string* error) {
  Impl& m = *m_impl;
  const int ch = m.audio.channels;
  if (!FillAudio(samples, error)) return false;
  const std::size_t want = static_cast<std::size_t>(samples) * ch;
  const std::size_t have = std::min(want, m.fifo.size() - m.fifoHead);
  // An empty queue has no storage: no block copy from a null pointer.
  if (have != 0) std::memcpy(dst, m.fifo.data() + m.fifoHead, have * sizeof(std::int16_t));
  if (want != have) std::memset(dst + have, 0, (want - have) * sizeof(std::int16_t));
  m.fifoHead += have;
  // Read values are removed only when they are more than 65536 and more than half of the queue, so
  // the move stays rare. With 70000 read, a queue of 100000 is compacted and one of 200000 waits.
  if (m.fifoHead > 65536 && m.fifoHead * 2 > m.fifo.size()) {
    m.fifo.erase(m.fifo.begin(), m.fifo.begin() + static_cast<std::ptrdiff_t>(m.fifoHead));
    m.fifoHead = 0;
  }
  return true;
}

// ---- Writing ----------------------------------------------------------------

struct ClipWriter::Impl {
  AVFormatContext* oc = nullptr;
  AVCodecContext* venc = nullptr;
  AVCodecContext* aenc = nullptr;
  AVStream* vst = nullptr;
  AVStream* ast = nullptr;
  SwrContext* swr = nullptr;
  // Collects converted samples until they fill a frame of the size the encoder wants.
  AVAudioFifo* fifo = nullptr;
  // One packet that Drain reuses for both streams.
  PacketPtr pkt;
  // Counts frames, which equals the timestamp because the encoder's time base is one frame;
  // audioPts counts samples per channel in the same way.
  std::int64_t videoPts = 0;
  std::int64_t audioPts = 0;
  AudioFormat audio;
  bool headerWritten = false;
  bool finished = false;

  // Closes the file but writes no trailer, so a writer dropped before Finish leaves an incomplete
  // file.
  ~Impl() {
    av_audio_fifo_free(fifo);
    swr_free(&swr);
    avcodec_free_context(&venc);
    avcodec_free_context(&aenc);
    if (oc) {
      if (oc->pb) avio_closep(&oc->pb);
      avformat_free_context(oc);
    }
  }
};

namespace {
// An encoder without a format list states no limits and is taken to accept the format.
bool Supports(const AVCodec* codec, AVPixelFormat f) {
  if (!codec->pix_fmts) return true;
  for (const AVPixelFormat* p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
    if (*p == f) return true;
  return false;
}
}  // namespace

// The container is chosen from `nameForFormat` while the data goes to `path`, so the two may have
// different extensions. The codecs are opened before the streams are described, and the header
// comes last because it needs both.
std::unique_ptr<ClipWriter> ClipWriter::Open(const std::string& path,
                                             const std::string& nameForFormat, int width,
                                             int height, Rational fps, AudioFormat audio,
                                             const OutputOptions& options, std::string* error) {
  QuietLibraryLog();
  const bool lossless = options.codec == "ffv1";
  if (!lossless && options.codec != "h264") {
    *error = "unknown codec '" + options.codec + "' (use h264 or ffv1)";
    return nullptr;
  }
  std::unique_ptr<ClipWriter> w(new ClipWriter);
  w->m_impl = std::make_unique<Impl>();
  Impl& m = *w->m_impl;
  m.audio = audio;
  m.pkt = AllocPacket();

  const AVOutputFormat* ofmt = av_guess_format(nullptr, nameForFormat.c_str(), nullptr);
  if (!ofmt) ofmt = av_guess_format(lossless ? "matroska" : "mp4", nullptr, nullptr);
  const AVCodec* vcodec = nullptr;
  if (lossless) {
    vcodec = avcodec_find_encoder(AV_CODEC_ID_FFV1);
  } else {
    // The choice "h264" prefers libx264, then another H.264 encoder, then MPEG-4, so the file may
    // hold MPEG-4 video.
    vcodec = avcodec_find_encoder_by_name("libx264");
    if (!vcodec) vcodec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!vcodec) vcodec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  }
  if (!vcodec) {
    *error = "this FFmpeg has no " + options.codec + " encoder";
    return nullptr;
  }
  // Only a definite yes is accepted: the query gives 0 for no and a negative value when the
  // container cannot tell.
  if (avformat_query_codec(ofmt, vcodec->id, FF_COMPLIANCE_NORMAL) != 1) {
    *error = std::string("a ") + ofmt->name + " file cannot hold " + vcodec->long_name +
             " video (use .mkv)";
    return nullptr;
  }
  const AVCodec* acodec = nullptr;
  const bool withAudio = audio.channels > 0;
  if (!withAudio) {
  } else if (lossless) {
    // Takes the first of the two that the container can hold, so PCM is preferred to FLAC. Both
    // keep the 16-bit samples exact.
    for (AVCodecID id : {AV_CODEC_ID_PCM_S16LE, AV_CODEC_ID_FLAC}) {
      if (avformat_query_codec(ofmt, id, FF_COMPLIANCE_NORMAL) == 1) {
        acodec = avcodec_find_encoder(id);
        break;
      }
    }
  } else {
    acodec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  }
  if (withAudio && (!acodec || avformat_query_codec(ofmt, acodec->id, FF_COMPLIANCE_NORMAL) != 1)) {
    *error = std::string("no audio codec to store in a ") + ofmt->name + " file";
    return nullptr;
  }

  int r = avformat_alloc_output_context2(&m.oc, ofmt, nullptr, path.c_str());
  if (r < 0 || !m.oc) {
    *error = "cannot make the output: " + AvError(r);
    return nullptr;
  }

  // Video.
  m.venc = avcodec_alloc_context3(vcodec);
  m.venc->width = width;
  m.venc->height = height;
  // One tick is one frame: at 25 per second the time base is 1/25 and timestamps run 0, 1, 2.
  m.venc->time_base = AVRational{fps.den, fps.num};
  m.venc->framerate = AVRational{fps.num, fps.den};
  // Zero lets the encoder choose its number of threads.
  m.venc->thread_count = 0;
  if (lossless) {
    // Staying in RGB avoids the rounding of a trip through YUV, which would spoil a lossless file.
    m.venc->pix_fmt = AV_PIX_FMT_BGR0;
    // FFV1 needs version 3 to split a picture into slices, which can be coded in parallel.
    av_opt_set_int(m.venc->priv_data, "level", 3, 0);
    av_opt_set_int(m.venc->priv_data, "slices", 16, 0);
  } else {
    // 4:2:0 needs even sizes; odd ones keep full chroma.
    const bool even = width % 2 == 0 && height % 2 == 0;
    m.venc->pix_fmt = even ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV444P;
    // The list is present whenever this runs, since Supports returns true without one.
    if (!Supports(vcodec, m.venc->pix_fmt)) m.venc->pix_fmt = vcodec->pix_fmts[0];
    // These tags describe what ToFrame writes to YUV targets. Change one side alone and players
    // show shifted colours.
    m.venc->colorspace = AVCOL_SPC_BT709;
    m.venc->color_primaries = AVCOL_PRI_BT709;
    m.venc->color_trc = AVCOL_TRC_BT709;
    m.venc->color_range = AVCOL_RANGE_MPEG;
    if (std::strcmp(vcodec->name, "libx264") == 0) {
      av_opt_set(m.venc->priv_data, "preset", options.preset.c_str(), 0);
      // A negative crf leaves the encoder at its own default.
      if (options.crf >= 0) av_opt_set_int(m.venc->priv_data, "crf", options.crf, 0);
    } else {
      // Scales the rate with the picture: 1920x1080 gives 8294400 bits per second. The cast comes
      // first so the product is computed in 64 bits.
      m.venc->bit_rate = static_cast<std::int64_t>(width) * height * 4;
    }
  }
  // Such containers keep the codec's setup data in the file header instead of in the stream. The
  // flag only works if set before the encoder is opened.
  if (ofmt->flags & AVFMT_GLOBALHEADER) m.venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  r = avcodec_open2(m.venc, vcodec, nullptr);
  if (r < 0) {
    *error = std::string("cannot open the ") + vcodec->name + " encoder: " + AvError(r);
    return nullptr;
  }
  m.vst = avformat_new_stream(m.oc, nullptr);
  // Has to follow avcodec_open2, which produces the setup data copied here.
  avcodec_parameters_from_context(m.vst->codecpar, m.venc);
  m.vst->time_base = m.venc->time_base;
  m.vst->avg_frame_rate = m.venc->framerate;

  // Audio.
  if (withAudio) {
  m.aenc = avcodec_alloc_context3(acodec);
  m.aenc->sample_rate = audio.sampleRate;
  av_channel_layout_default(&m.aenc->ch_layout, audio.channels);
  m.aenc->sample_fmt = acodec->sample_fmts ? acodec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  // Holds FLAC at 16 bits, the depth of the incoming samples.
  if (acodec->id == AV_CODEC_ID_FLAC) m.aenc->sample_fmt = AV_SAMPLE_FMT_S16;
  m.aenc->time_base = AVRational{1, audio.sampleRate};
  if (acodec->id == AV_CODEC_ID_AAC) m.aenc->bit_rate = 96000LL * audio.channels;
  if (ofmt->flags & AVFMT_GLOBALHEADER) m.aenc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  r = avcodec_open2(m.aenc, acodec, nullptr);
  if (r < 0) {
    *error = std::string("cannot open the ") + acodec->name + " encoder: " + AvError(r);
    return nullptr;
  }
  m.ast = avformat_new_stream(m.oc, nullptr);
  avcodec_parameters_from_context(m.ast->codecpar, m.aenc);
  m.ast->time_base = m.aenc->time_base;
  AVChannelLayout layout;
  av_channel_layout_default(&layout, audio.channels);
  // Rate and channels are equal on both sides, so this only changes the sample format, for example
  // interleaved 16-bit to the planar float an AAC encoder takes.
  r = swr_alloc_set_opts2(&m.swr, &m.aenc->ch_layout, m.aenc->sample_fmt, audio.sampleRate,
                          &layout, AV_SAMPLE_FMT_S16, audio.sampleRate, 0, nullptr);
  av_channel_layout_uninit(&layout);
  if (r < 0 || swr_init(m.swr) < 0) {
    *error = "cannot set up the audio conversion";
    return nullptr;
  }
  // 4096 is just the starting size; the queue grows when more is written.
  m.fifo = av_audio_fifo_alloc(m.aenc->sample_fmt, audio.channels, 4096);

  }

  // The file is opened only after the encoders are ready, so an unsupported choice does not
  // truncate an existing file.
  if (!(ofmt->flags & AVFMT_NOFILE)) {
    r = avio_open(&m.oc->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (r < 0) {
      *error = "cannot write " + path + ": " + AvError(r);
      return nullptr;
    }
  }
  AVDictionary* opts = nullptr;
  // Moves the index in front of the media data when the trailer is written, so playback can start
  // before the whole file has arrived.
  if (std::strcmp(ofmt->name, "mp4") == 0 || std::strcmp(ofmt->name, "mov") == 0)
    av_dict_set(&opts, "movflags", "+faststart", 0);
  // The muxer may replace the streams' time bases here, which is why Drain rescales timestamps.
  r = avformat_write_header(m.oc, &opts);
  av_dict_free(&opts);
  if (r < 0) {
    *error = "cannot write the output's header: " + AvError(r);
    return nullptr;
  }
  m.headerWritten = true;
  return w;
}

ClipWriter::~ClipWriter() = default;

int ClipWriter::Channels() const { return m_impl->audio.channels; }

// True when a decoded frame can go to WriteVideo without conversion. An untagged 1080-line YUV
// frame passes as BT.709, while an untagged 576-line one counts as BT.601 and has to be converted.
bool ClipWriter::TakesAsIs(const AVFrame* f) const {
  const AVCodecContext* enc = m_impl->venc;
  if (f->format != enc->pix_fmt || f->width != enc->width || f->height != enc->height) return false;
  if (!IsYuv(static_cast<AVPixelFormat>(f->format))) return true;
  // The converter would read it as this colour coding and write BT.709.
  return f->color_range != AVCOL_RANGE_JPEG && SourceColorspace(f) == SWS_CS_ITU709;
}

// The pixels are not initialised, so the caller must fill the whole picture. Rows may be padded:
// step by linesize, not by width.
FramePtr ClipWriter::NewVideoFrame() const {
  FramePtr f = AllocFrame();
  f->format = m_impl->venc->pix_fmt;
  f->width = m_impl->venc->width;
  f->height = m_impl->venc->height;
  if (av_frame_get_buffer(f.get(), 0) < 0) throw std::bad_alloc();
  return f;
}

// Writes out the packets the encoder has ready. "Try again" means it wants more input and end of
// file means it is fully drained; both are success.
bool ClipWriter::Drain(AVCodecContext* ctx, AVStream* st, std::string* error) {
  Impl& m = *m_impl;
  for (;;) {
    const int r = avcodec_receive_packet(ctx, m.pkt.get());
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) {
      *error = "cannot encode: " + AvError(r);
      return false;
    }
    // Encoder ticks become stream ticks: if the muxer chose 1/12800, frame 3 at 1/25 gets
    // timestamp 1536.
    av_packet_rescale_ts(m.pkt.get(), ctx->time_base, st->time_base);
    m.pkt->stream_index = st->index;
    // The muxer takes over the packet's data and leaves the packet blank for the next round. It
    // may hold packets back to put the two streams in time order.
    const int w = av_interleaved_write_frame(m.oc, m.pkt.get());
    if (w < 0) {
      *error = "cannot write the output: " + AvError(w);
      return false;
    }
  }
}

// Takes ownership of the frame and numbers it, so frames must come in display order. The encoder
// may keep several before the first packet appears.
bool ClipWriter::WriteVideo(FramePtr frame, std::string* error) {
  Impl& m = *m_impl;
  frame->pts = m.videoPts++;
  // Overwrites the tags a decoded frame brought along, so they agree with the encoder's settings.
  frame->color_range = m.venc->color_range;
  frame->colorspace = m.venc->colorspace;
  const int r = avcodec_send_frame(m.venc, frame.get());
  if (r < 0) {
    *error = "cannot encode: " + AvError(r);
    return false;
  }
  return Drain(m.venc, m.vst, error);
}

// An encoder with a fixed frame size accepts a shorter frame only as its last, so leftovers wait
// until `final`. With 1024 per frame and 2500 queued, two frames go out and 452 samples stay.
// Encoders that state no size get blocks of 1024.
bool ClipWriter::FlushAudio(bool final, std::string* error) {
  Impl& m = *m_impl;
  const int size = m.aenc->frame_size > 0 ? m.aenc->frame_size : 1024;
  while (av_audio_fifo_size(m.fifo) >= size || (final && av_audio_fifo_size(m.fifo) > 0)) {
    const int n = std::min(size, av_audio_fifo_size(m.fifo));
    FramePtr f = AllocFrame();
    f->nb_samples = n;
    f->format = m.aenc->sample_fmt;
    f->sample_rate = m.aenc->sample_rate;
    av_channel_layout_copy(&f->ch_layout, &m.aenc->ch_layout);
    if (av_frame_get_buffer(f.get(), 0) < 0) throw std::bad_alloc();
    av_audio_fifo_read(m.fifo, reinterpret_cast<void**>(f->data), n);
    f->pts = m.audioPts;
    m.audioPts += n;
    const int r = avcodec_send_frame(m.aenc, f.get());
    if (r < 0) {
      *error = "cannot encode the audio: " + AvError(r);
      return false;
    }
    if (!Drain(m.aenc, m.ast, error)) return false;
  }
  return true;
}

// `count` is samples per channel, and `samples` holds them interleaved. With no sound stream the
// call succeeds and does nothing.
bool ClipWriter::WriteAudio(const std::int16_t* samples, std::int64_t count, std::string* error) {
  Impl& m = *m_impl;
  if (count <= 0 || !m.aenc) return true;
  // Same rate in and out: the conversion only changes the sample layout.
  FramePtr f = AllocFrame();
  f->nb_samples = static_cast<int>(count);
  f->format = m.aenc->sample_fmt;
  av_channel_layout_copy(&f->ch_layout, &m.aenc->ch_layout);
  if (av_frame_get_buffer(f.get(), 0) < 0) throw std::bad_alloc();
  const std::uint8_t* in[1] = {reinterpret_cast<const std::uint8_t*>(samples)};
  const int got = swr_convert(m.swr, f->data, static_cast<int>(count), in, static_cast<int>(count));
  if (got < 0) {
    *error = "cannot convert the audio";
    return false;
  }
  av_audio_fifo_write(m.fifo, reinterpret_cast<void**>(f->data), got);
  return FlushAudio(false, error);
}

// Order matters: leftover sound first, then a null frame to empty each encoder, and the trailer
// once the last packet is written. After the null frames the encoders take no more input, so
// nothing can be written after this.
bool ClipWriter::Finish(std::string* error) {
  Impl& m = *m_impl;
  if (m.aenc) {
    if (!FlushAudio(true, error)) return false;
    avcodec_send_frame(m.aenc, nullptr);
    if (!Drain(m.aenc, m.ast, error)) return false;
  }
  avcodec_send_frame(m.venc, nullptr);
  if (!Drain(m.venc, m.vst, error)) return false;
  int r = av_write_trailer(m.oc);
  if (r < 0) {
    *error = "cannot finish the output: " + AvError(r);
    return false;
  }
  // Closing writes out buffered bytes, so a full disk may only show up here.
  if (m.oc->pb) {
    r = avio_closep(&m.oc->pb);
    if (r < 0) {
      *error = "cannot finish the output: " + AvError(r);
      return false;
    }
  }
  m.finished = true;
  return true;
}

// ---- Images -----------------------------------------------------------------

bool ReadImage(const std::string& path, BgrImage* image, std::string* error, int width,
               int height) {
  // Stills go through the clip reader, so a video file works too and yields its first picture.
  std::unique_ptr<ClipReader> r = ClipReader::Open(path, error);
  if (!r) return false;
  // NextVideo needs a frame rate to compute its step, even for a single picture.
  r->Configure(r->Info().fps, AudioFormat{});
  const AVFrame* f = nullptr;
  if (!r->NextVideo(&f, error)) return false;
  // A size of zero or less keeps the picture's own width or height, each on its own.
  image->width = width > 0 ? width : f->width;
  image->height = height > 0 ? height : f->height;
  image->bytes.assign(static_cast<std::size_t>(3) * image->width * image->height, 0);
  FrameConverter conv;
  conv.ToBgr(f, image->bytes.data(), image->width, image->height);
  return true;
}

namespace {
// Gives the extension in lower case without the dot: "Shot.PNG" gives "png". A dot in a folder
// name does not count, so "a.b/shot" gives an empty text.
std::string Extension(const std::string& name) {
  const auto dot = name.find_last_of('.');
  const auto slash = name.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string e = name.substr(dot + 1);
  for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e;
}

bool WriteBytes(const std::string& path, const std::uint8_t* data, std::size_t size,
                std::string* error) {
  AVIOContext* io = nullptr;
  int r = avio_open(&io, path.c_str(), AVIO_FLAG_WRITE);
  if (r < 0) {
    *error = "cannot write " + path + ": " + AvError(r);
    return false;
  }
  avio_write(io, data, static_cast<int>(size));
  avio_flush(io);
  // avio_write returns nothing and records failures in the context. The code is read after the
  // flush and before the close, which frees the context.
  const int ioError = io->error;
  r = avio_closep(&io);
  if (ioError < 0 || r < 0) {
    *error = "cannot write " + path + ": " + AvError(ioError < 0 ? ioError : r);
    return false;
  }
  return true;
}
}  // namespace

bool WriteImage(const std::string& path, const std::string& nameForFormat, const BgrImage& image,
                std::string* error) {
  const std::string ext = Extension(nameForFormat);
  const bool png = ext == "png";
  if (!png && ext != "bmp") {
    *error = "cannot write '" + nameForFormat + "': images are .png or .bmp";
    return false;
  }
  const AVCodec* codec = avcodec_find_encoder(png ? AV_CODEC_ID_PNG : AV_CODEC_ID_BMP);
  if (!codec) {
    *error = "this FFmpeg has no image encoder for ." + ext;
    return false;
  }
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  ctx->width = image.width;
  ctx->height = image.height;
  ctx->pix_fmt = png ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_BGR24;
  // Opening a video encoder needs a time base; a single picture makes no use of its value.
  ctx->time_base = AVRational{1, 25};
  int r = avcodec_open2(ctx, codec, nullptr);
  if (r < 0) {
    avcodec_free_context(&ctx);
    *error = "cannot open the image encoder: " + AvError(r);
    return false;
  }
  FramePtr f = AllocFrame();
  f->format = ctx->pix_fmt;
  f->width = image.width;
  f->height = image.height;
  if (av_frame_get_buffer(f.get(), 0) < 0) throw std::bad_alloc();
  // Encoders take rows top-down; the host's rows run bottom-up. Only the
  // byte order changes, so the colours stay exact.
  for (int y = 0; y < image.height; ++y) {
    // In a picture of 3 rows, output row 0 comes from stored row 2.
    const std::uint8_t* src = &image.bytes[static_cast<std::size_t>(image.height - 1 - y) * 3 * image.width];
    std::uint8_t* dst = f->data[0] + static_cast<std::ptrdiff_t>(y) * f->linesize[0];
    // PNG takes RGB, so the first and third bytes trade places; BMP takes BGR and its rows are
    // copied whole.
    if (png) {
      for (int x = 0; x < image.width; ++x) {
        dst[3 * x] = src[3 * x + 2];
        dst[3 * x + 1] = src[3 * x + 1];
        dst[3 * x + 2] = src[3 * x];
      }
    } else {
      std::memcpy(dst, src, static_cast<std::size_t>(3) * image.width);
    }
  }
  PacketPtr pkt = AllocPacket();
  r = avcodec_send_frame(ctx, f.get());
  // The null frame tells the encoder nothing more follows, so the loop below ends with end of file
  // and not with "try again".
  if (r >= 0) r = avcodec_send_frame(ctx, nullptr);
  std::vector<std::uint8_t> out;
  while (r >= 0) {
    r = avcodec_receive_packet(ctx, pkt.get());
    if (r < 0) break;
    out.insert(out.end(), pkt->data, pkt->data + pkt->size);
    av_packet_unref(pkt.get());
  }
  avcodec_free_context(&ctx);
  // Only end of file with some data counts as success; another code means the encoder stopped
  // early.
  if (r != AVERROR_EOF || out.empty()) {
    *error = "cannot encode the image: " + AvError(r);
    return false;
  }
  return WriteBytes(path, out.data(), out.size(), error);
}

// ---- WAV --------------------------------------------------------------------

bool ReadWav(const std::string& path, std::vector<std::int16_t>* samples, AudioFormat* format,
             std::string* error) {
  AVFormatContext* fmt = OpenInput(path, error);
  if (!fmt) return false;
  // Closes the file on each way out below, including when an allocation throws.
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> hold(
      fmt, [](AVFormatContext* f) { avformat_close_input(&f); });
  const int a = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (a < 0 || fmt->streams[a]->codecpar->codec_id != AV_CODEC_ID_PCM_S16LE) {
    *error = path + " is no 16-bit PCM WAV file";
    return false;
  }
  format->sampleRate = fmt->streams[a]->codecpar->sample_rate;
  format->channels = fmt->streams[a]->codecpar->ch_layout.nb_channels;
  samples->clear();
  PacketPtr pkt = AllocPacket();
  int r;
  while ((r = av_read_frame(fmt, pkt.get())) >= 0) {
    if (pkt->stream_index == a) {
      // The bytes are used as they stand, which fits a little-endian machine because the codec
      // stores the low byte first.
      const auto* s = reinterpret_cast<const std::int16_t*>(pkt->data);
      samples->insert(samples->end(), s, s + pkt->size / 2);
    }
    av_packet_unref(pkt.get());
  }
  // Separates the normal end from a read error. After an error `samples` still holds what was read
  // so far.
  if (r != AVERROR_EOF) {
    *error = "cannot read " + path + ": " + AvError(r);
    return false;
  }
  return true;
}

// Builds the whole file in memory and writes it in one go. `samples` is interleaved, so its size
// counts single values across the channels.
bool WriteWav(const std::string& path, const std::vector<std::int16_t>& samples,
              AudioFormat format, std::string* error) {
  std::vector<std::uint8_t> out;
  // Shifting puts the low byte first, as WAV requires, whatever the machine's own byte order.
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&](std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  tag("RIFF");
  // Counts what follows this field: 4 bytes of "WAVE", 24 of format chunk, 8 of data chunk header,
  // then the samples. One second of 48000 Hz stereo has 192000 data bytes, so 192036 is stored.
  u32(36 + dataBytes);
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1);  // PCM
  u16(static_cast<std::uint16_t>(format.channels));
  u32(static_cast<std::uint32_t>(format.sampleRate));
  // Bytes per second, then bytes per sample across the channels: 48000 Hz stereo gives 192000 and
  // 4.
  u32(static_cast<std::uint32_t>(format.sampleRate * format.channels * 2));
  u16(static_cast<std::uint16_t>(format.channels * 2));
  u16(16);
  tag("data");
  u32(dataBytes);
  for (std::int16_t s : samples) u16(static_cast<std::uint16_t>(s));
  return WriteBytes(path, out.data(), out.size(), error);
}

}  // namespace dravik::render
