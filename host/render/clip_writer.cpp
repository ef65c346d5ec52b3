/*
 * Encodes video frames and 16-bit sound with FFmpeg and stores both in one container file. Open
 * chooses the container and codecs, opens the encoders and writes the header; after that, frames
 * and samples go to their encoders, and finished packets are drained into the container after each
 * send. Sound also passes through a converter and a FIFO, because encoders may want frames of a
 * fixed size. Timestamps are counted here, so frames and samples must arrive in playing order.
 * Finish comes last: without it, delayed packets and the trailer are missing.
 */
#include "clip_writer.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

#include "media_ffmpeg.h"

namespace dravik::render {

// Owns the FFmpeg handles. Open fills them one by one, so after an early failure the destructor
// meets null pointers, which the free functions accept.
struct ClipWriter::Impl {
  AVFormatContext* oc = nullptr;
  AVCodecContext* venc = nullptr;
  AVCodecContext* aenc = nullptr;
  AVStream* vst = nullptr;
  AVStream* ast = nullptr;
  SwrContext* swr = nullptr;
  AVAudioFifo* fifo = nullptr;
  PacketPtr pkt;
  // The next timestamps in encoder time bases: one tick is one frame for video and one sample per
  // channel for audio.
  std::int64_t videoPts = 0;
  std::int64_t audioPts = 0;
  AudioFormat audio;
  bool headerWritten = false;
  bool finished = false;

  ~Impl() {
    av_audio_fifo_free(fifo);
    swr_free(&swr);
    avcodec_free_context(&venc);
    avcodec_free_context(&aenc);
    if (oc) {
      // Still open only when Finish did not close it; no trailer is written here.
      if (oc->pb) avio_closep(&oc->pb);
      avformat_free_context(oc);
    }
  }
};

namespace {
bool Supports(const AVCodec* codec, AVPixelFormat f) {
  // A codec without a format list states no limit, so the format is taken as supported and left
  // for avcodec_open2 to judge.
  if (!codec->pix_fmts) return true;
  for (const AVPixelFormat* p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
    if (*p == f) return true;
  return false;
}
}  // namespace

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
  // Holds the half-built writer, so each early return below frees what was made so far.
  std::unique_ptr<ClipWriter> w(new ClipWriter);
  w->m_impl = std::make_unique<Impl>();
  Impl& m = *w->m_impl;
  m.audio = audio;
  m.pkt = AllocPacket();

  // The container follows the extension of nameForFormat, not of path, which may be a temporary
  // name. An unknown extension falls back to Matroska or MP4 by codec.
  const AVOutputFormat* ofmt = av_guess_format(nullptr, nameForFormat.c_str(), nullptr);
  if (!ofmt) ofmt = av_guess_format(lossless ? "matroska" : "mp4", nullptr, nullptr);
  const AVCodec* vcodec = nullptr;
  if (lossless) {
    vcodec = avcodec_find_encoder(AV_CODEC_ID_FFV1);
  } else {
    // libx264 comes first because preset and crf are set only for it; then any H.264 encoder, then
    // MPEG-4 Part 2.
    vcodec = avcodec_find_encoder_by_name("libx264");
    if (!vcodec) vcodec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!vcodec) vcodec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  }
  if (!vcodec) {
    *error = "this FFmpeg has no " + options.codec + " encoder";
    return nullptr;
  }
  // Only 1 means the container can store the codec; 0 is a no and a negative value means unknown,
  // so both are refused.
  if (avformat_query_codec(ofmt, vcodec->id, FF_COMPLIANCE_NORMAL) != 1) {
    *error = std::string("a ") + ofmt->name + " file cannot hold " + vcodec->long_name +
             " video (use .mkv)";
    return nullptr;
  }
  const AVCodec* acodec = nullptr;
  const bool withAudio = audio.channels > 0;
  if (!withAudio) {
  } else if (lossless) {
    // Uncompressed PCM is preferred, with FLAC for containers that do not take PCM. The sound
    // stays lossless either way.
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
  // The inverse of the frame rate, so that a timestamp is simply a frame number: at 30000/1001
  // fps, a tick lasts 1001/30000 s.
  m.venc->time_base = AVRational{fps.den, fps.num};
  m.venc->framerate = AVRational{fps.num, fps.den};
  m.venc->sample_aspect_ratio = AVRational{options.pixelAspect.num, options.pixelAspect.den};
  // 0 lets libavcodec choose the number of threads.
  m.venc->thread_count = 0;
  if (lossless) {
    // RGB with an unused fourth byte, so no colour matrix or chroma subsampling loses anything.
    m.venc->pix_fmt = AV_PIX_FMT_BGR0;
    // Level 3 is the FFV1 version that brought slices, which can be coded in parallel.
    av_opt_set_int(m.venc->priv_data, "level", 3, 0);
    av_opt_set_int(m.venc->priv_data, "slices", 16, 0);
  } else {
    // 4:2:0 needs even sizes; odd ones keep full chroma.
    const bool even = width % 2 == 0 && height % 2 == 0;
    m.venc->pix_fmt = even ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV444P;
    // The encoder may not offer the wanted format and then gets its own first one, so the frame
    // format must be read from venc, as NewVideoFrame does.
    if (!Supports(vcodec, m.venc->pix_fmt)) m.venc->pix_fmt = vcodec->pix_fmts[0];
    m.venc->colorspace = AVCOL_SPC_BT709;
    m.venc->color_primaries = AVCOL_PRI_BT709;
    m.venc->color_trc = AVCOL_TRC_BT709;
    m.venc->color_range = AVCOL_RANGE_MPEG;
    if (std::strcmp(vcodec->name, "libx264") == 0) {
      av_opt_set(m.venc->priv_data, "preset", options.preset.c_str(), 0);
      // A negative crf leaves the encoder's own default in force.
      if (options.crf >= 0) av_opt_set_int(m.venc->priv_data, "crf", options.crf, 0);
    } else {
      // Four bits per second for each pixel, whatever the frame rate: 1920x1080 gives 8294400
      // bit/s. The cast comes first so that the product is computed in 64 bits.
      m.venc->bit_rate = static_cast<std::int64_t>(width) * height * 4;
    }
  }
  // Must be set before the encoder opens: such containers keep the codec headers once, in the
  // stream's extradata, rather than in the packets.
  if (ofmt->flags & AVFMT_GLOBALHEADER) m.venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  r = avcodec_open2(m.venc, vcodec, nullptr);
  if (r < 0) {
    *error = std::string("cannot open the ") + vcodec->name + " encoder: " + AvError(r);
    return nullptr;
  }
  m.vst = avformat_new_stream(m.oc, nullptr);
  // Copied after avcodec_open2, which is what fills in the extradata.
  avcodec_parameters_from_context(m.vst->codecpar, m.venc);
  // Only a wish: avformat_write_header may choose another time base, which is why Drain rescales.
  m.vst->time_base = m.venc->time_base;
  m.vst->avg_frame_rate = m.venc->framerate;
  m.vst->sample_aspect_ratio = m.venc->sample_aspect_ratio;

  // Audio.
  if (withAudio) {
  m.aenc = avcodec_alloc_context3(acodec);
  m.aenc->sample_rate = audio.sampleRate;
  av_channel_layout_default(&m.aenc->ch_layout, audio.channels);
  m.aenc->sample_fmt = acodec->sample_fmts ? acodec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  // The samples arrive with 16 bits, so FLAC needs no wider format.
  if (acodec->id == AV_CODEC_ID_FLAC) m.aenc->sample_fmt = AV_SAMPLE_FMT_S16;
  m.aenc->time_base = AVRational{1, audio.sampleRate};
  // 96 kbit/s per channel, so stereo gets 192000.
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
  // Converts interleaved 16-bit samples to the encoder's format, such as planar float, at an
  // unchanged rate.
  r = swr_alloc_set_opts2(&m.swr, &m.aenc->ch_layout, m.aenc->sample_fmt, audio.sampleRate,
                          &layout, AV_SAMPLE_FMT_S16, audio.sampleRate, 0, nullptr);
  av_channel_layout_uninit(&layout);
  if (r < 0 || swr_init(m.swr) < 0) {
    *error = "cannot set up the audio conversion";
    return nullptr;
  }
  // 4096 samples is only the starting size; the FIFO grows when more is written.
  m.fifo = av_audio_fifo_alloc(m.aenc->sample_fmt, audio.channels, 4096);

  }

  // Formats with this flag do their own input and output and must not be given a pb.
  if (!(ofmt->flags & AVFMT_NOFILE)) {
    r = avio_open(&m.oc->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (r < 0) {
      *error = MediaError(nameForFormat, r, -1, true);  // the user's name, not the temporary one
      return nullptr;
    }
  }
  AVDictionary* opts = nullptr;
  // Moves the index to the front of the file when the trailer is written, so that playback can
  // start before the whole file has arrived.
  if (std::strcmp(ofmt->name, "mp4") == 0 || std::strcmp(ofmt->name, "mov") == 0)
    av_dict_set(&opts, "movflags", "+faststart", 0);
  r = avformat_write_header(m.oc, &opts);
  // The muxer leaves options it did not use in the dictionary, so it is freed on success and
  // failure alike.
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

// Tells whether a frame can go to the encoder without conversion. Size and format must match
// exactly; RGB needs no more, while YUV must also be limited-range BT.709, since WriteVideo
// relabels the frame without changing its pixels.
bool ClipWriter::TakesAsIs(const AVFrame* f) const {
  const AVCodecContext* enc = m_impl->venc;
  if (f->format != enc->pix_fmt || f->width != enc->width || f->height != enc->height) return false;
  if (!IsYuv(static_cast<AVPixelFormat>(f->format))) return true;
  // The converter would read it as this colour coding and write BT.709.
  return f->color_range != AVCOL_RANGE_JPEG && SourceColorspace(f) == SWS_CS_ITU709;
}

FramePtr ClipWriter::NewVideoFrame() const {
  FramePtr f = AllocFrame();
  f->format = m_impl->venc->pix_fmt;
  f->width = m_impl->venc->width;
  f->height = m_impl->venc->height;
  if (av_frame_get_buffer(f.get(), 0) < 0) throw std::bad_alloc();
  return f;
}

// Moves the packets the encoder has ready into the file. EAGAIN (it wants more input) and EOF (it
// is flushed) both end the loop as success.
bool ClipWriter::Drain(AVCodecContext* ctx, AVStream* st, std::string* error) {
  Impl& m = *m_impl;
  for (;;) {
    const int r = avcodec_receive_packet(ctx, m.pkt.get());
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) {
      *error = "cannot encode: " + AvError(r);
      return false;
    }
    // From encoder ticks to stream ticks: frame 3 at 1/25 s becomes 1536 if the muxer chose
    // 1/12800 s.
    av_packet_rescale_ts(m.pkt.get(), ctx->time_base, st->time_base);
    m.pkt->stream_index = st->index;
    // Takes over the packet's data and leaves the packet blank, so the same one serves the next
    // round.
    const int w = av_interleaved_write_frame(m.oc, m.pkt.get());
    if (w < 0) {
      *error = "cannot write the output: " + AvError(w);
      return false;
    }
  }
}

bool ClipWriter::WriteVideo(FramePtr frame, std::string* error) {
  Impl& m = *m_impl;
  // Replaces any timestamp the frame brought along, such as one from its decoder.
  frame->pts = m.videoPts++;
  frame->color_range = m.venc->color_range;
  frame->colorspace = m.venc->colorspace;
  const int r = avcodec_send_frame(m.venc, frame.get());
  if (r < 0) {
    *error = "cannot encode: " + AvError(r);
    return false;
  }
  return Drain(m.venc, m.vst, error);
}

// Encodes whole frames from the FIFO, and the short remainder only when `final` is set. With a
// size of 1024 and 2500 samples waiting, two frames go out and 452 samples stay for the next call.
bool ClipWriter::FlushAudio(bool final, std::string* error) {
  Impl& m = *m_impl;
  // A frame_size of 0, as PCM has, means any length will do.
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

bool ClipWriter::WriteAudio(const std::int16_t* samples, std::int64_t count, std::string* error) {
  Impl& m = *m_impl;
  // A writer without sound accepts samples and drops them. `count` is per channel.
  if (count <= 0 || !m.aenc) return true;
  // Same rate in and out: the conversion only changes the sample layout.
  FramePtr f = AllocFrame();
  f->nb_samples = static_cast<int>(count);
  f->format = m.aenc->sample_fmt;
  av_channel_layout_copy(&f->ch_layout, &m.aenc->ch_layout);
  if (av_frame_get_buffer(f.get(), 0) < 0) throw std::bad_alloc();
  // Interleaved samples form a single plane, whatever the number of channels.
  const std::uint8_t* in[1] = {reinterpret_cast<const std::uint8_t*>(samples)};
  const int got = swr_convert(m.swr, f->data, static_cast<int>(count), in, static_cast<int>(count));
  if (got < 0) {
    *error = "cannot convert the audio";
    return false;
  }
  av_audio_fifo_write(m.fifo, reinterpret_cast<void**>(f->data), got);
  return FlushAudio(false, error);
}

bool ClipWriter::Finish(std::string* error) {
  Impl& m = *m_impl;
  if (m.aenc) {
    // The remainder must go in before the null frame, after which the encoder takes no more input.
    if (!FlushAudio(true, error)) return false;
    avcodec_send_frame(m.aenc, nullptr);
    if (!Drain(m.aenc, m.ast, error)) return false;
  }
  avcodec_send_frame(m.venc, nullptr);
  if (!Drain(m.venc, m.vst, error)) return false;
  // Comes after both encoders are drained, since no packet may follow the trailer.
  int r = av_write_trailer(m.oc);
  if (r < 0) {
    *error = "cannot finish the output: " + AvError(r);
    return false;
  }
  if (m.oc->pb) {
    // Closed here rather than left to the destructor, so that an error in writing the last
    // buffered bytes is reported. It also sets pb to null, which keeps the destructor from closing
    // it again.
    r = avio_closep(&m.oc->pb);
    if (r < 0) {
      *error = "cannot finish the output: " + AvError(r);
      return false;
    }
  }
  m.finished = true;
  return true;
}

}  // namespace dravik::render
