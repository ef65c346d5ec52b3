#include "media/clip_writer.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/hwcontext.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <thread>
#include <utility>

#include "media/audio_mix.h"
#include "media/frame_pool.h"
#include "media/media_ffmpeg.h"
#include "media/output_choice.h"

#if defined(__SANITIZE_ADDRESS__)
// libx265 (3.5) keeps some of its encoder's buffers after x265_encoder_close;
// the leak checker is told that one library's leaks are not ours.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libx265.so\n";
}
#endif

namespace dravik::render {

struct ClipWriter::Impl {
  AVFormatContext* oc = nullptr;
  AVCodecContext* venc = nullptr;
  AVCodecContext* aenc = nullptr;
  AVStream* vst = nullptr;
  AVStream* ast = nullptr;
  AVBufferRef* hwFrames = nullptr;  // set for encoders that take hardware frames only
  AVPixelFormat inputFormat = AV_PIX_FMT_NONE;  // of the frames handed in
  SwrContext* swr = nullptr;
  AVAudioFifo* fifo = nullptr;
  PacketPtr pkt;
  std::int64_t videoPts = 0;
  std::int64_t audioPts = 0;
  AudioFormat audio;
  std::vector<std::string> notes;
  bool finished = false;
  // The pictures handed to the encoder, reused once it lets them go.
  std::unique_ptr<FramePool> pictures;

  ~Impl() {
    if (!finished) {
      // SVT-AV1 hangs when closed before it was told that the stream
      // ended, and when told so before it had any picture.
      if (venc && avcodec_is_open(venc) && videoPts == 0 && !hwFrames) {
        AVFrame* f = av_frame_alloc();
        if (f) {
          f->format = venc->pix_fmt;
          f->width = venc->width;
          f->height = venc->height;
          if (av_frame_get_buffer(f, 0) >= 0) {
            const std::ptrdiff_t lines[4] = {f->linesize[0], f->linesize[1], f->linesize[2], f->linesize[3]};
            av_image_fill_black(f->data, lines, venc->pix_fmt, venc->color_range, f->width, f->height);
            avcodec_send_frame(venc, f);
          }
          av_frame_free(&f);
        }
      }
      for (AVCodecContext* ctx : {venc, aenc}) {
        if (!ctx || !avcodec_is_open(ctx) || avcodec_send_frame(ctx, nullptr) < 0) continue;
        AVPacket* p = av_packet_alloc();
        while (p && avcodec_receive_packet(ctx, p) >= 0) av_packet_unref(p);
        av_packet_free(&p);
      }
    }
    av_audio_fifo_free(fifo);
    swr_free(&swr);
    avcodec_free_context(&venc);
    avcodec_free_context(&aenc);
    av_buffer_unref(&hwFrames);
    if (oc) {
      if (oc->pb) avio_closep(&oc->pb);
      avformat_free_context(oc);
    }
  }
};


namespace {

// Opens the audio encoder for the render's layout where it can store it,
// else for the nearest layout it takes (one note says so): from its own
// list when it publishes one, else by trying the candidates in turn, as
// FFmpeg's AAC encoder of 5.1 takes some layouts and publishes none.
bool OpenAudioEncoder(const AVCodec* acodec, const AVOutputFormat* ofmt, const AVChannelLayout& in,
                      const AudioFormat& audio, const std::string& soundFrom, AVCodecContext** ctx,
                      std::vector<std::string>* notes, std::string* error) {
  // "the 9 channels sound of a.mkv": the clip the sound comes from, named.
  const std::string sound = DescribeLayout(in) + " sound" + (soundFrom.empty() ? "" : " of " + soundFrom);
  std::vector<AVChannelLayout> candidates;
  if (acodec->ch_layouts) {
    AVChannelLayout pick{};
    std::vector<std::string> listed;  // the note is made below, for every encoder alike
    ChooseLayout(acodec, in, &pick, &listed);
    candidates.push_back(pick);
  } else {
    candidates = LayoutCandidates(in);
  }
  int r = AVERROR(EINVAL);
  bool opened = false;
  for (const AVChannelLayout& layout : candidates) {
    avcodec_free_context(&(*ctx));
    (*ctx) = avcodec_alloc_context3(acodec);
    if (!(*ctx)) throw std::bad_alloc();
    av_channel_layout_copy(&(*ctx)->ch_layout, &layout);
    (*ctx)->sample_rate = ChooseSampleRate(acodec, audio.sampleRate);
    (*ctx)->sample_fmt = ChooseSampleFormat(acodec);
    (*ctx)->time_base = AVRational{1, (*ctx)->sample_rate};
    if (acodec->id == AV_CODEC_ID_AAC) (*ctx)->bit_rate = 96000LL * layout.nb_channels;
    if (ofmt->flags & AVFMT_GLOBALHEADER) (*ctx)->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    r = avcodec_open2((*ctx), acodec, nullptr);
    if (r >= 0) {
      opened = true;
      if (layout.nb_channels != in.nb_channels)
        notes->push_back(std::string("the ") + acodec->name + " encoder cannot store the " + sound +
                         "; it is mixed down to " + DescribeLayout(layout));
      break;
    }
  }
  for (AVChannelLayout& layout : candidates) av_channel_layout_uninit(&layout);
  if (!opened) {
    *error = std::string("cannot open the ") + acodec->name + " encoder for the " + sound + " at " +
             std::to_string(ChooseSampleRate(acodec, audio.sampleRate)) + " Hz, nor for fewer channels: " + AvError(r);
    return false;
  }
  return true;
}

}  // namespace

bool ClipWriter::Footprint(const std::string& path, const std::string& nameForFormat, int width,
                           int height, const OutputOptions& options, EncoderFootprint* fp,
                           std::string* error) {
  Container container;
  if (!ResolveContainer(path, nameForFormat, options, &container, error)) return false;
  const AVCodec* vcodec = nullptr;
  if (!ChooseVideoEncoder(container, options, &vcodec, error)) return false;
  // The format Open will choose; a name Open refuses is its to report.
  const bool lossless = LosslessOnly(vcodec->id);
  const bool even = width % 2 == 0 && height % 2 == 0;
  AVPixelFormat format = ChoosePixelFormat(vcodec->pix_fmts, lossless, even);
  std::string ignored;
  std::vector<std::string> notes;
  if (!options.pixelFormat.empty()) {
    if (!PixelFormatByName(vcodec, options.pixelFormat, even, &format, &ignored))
      format = ChoosePixelFormat(vcodec->pix_fmts, lossless, even);
  } else {
    KeepChromaLayout(vcodec, static_cast<AVPixelFormat>(options.sourcePixelFormat), lossless, even, &format,
                     &notes);
  }
  if (format == AV_PIX_FMT_NONE) format = AV_PIX_FMT_NV12;  // uploaded to the device from NV12
  const int input = av_image_get_buffer_size(format, width, height, 64);
  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  fp->inputFrameBytes = input > 0 ? static_cast<std::uint64_t>(input) : 4 * pixels;
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const std::string name = vcodec->name;
  // Measured on 8K frames: x264 keeps 7 to 9 bytes a pixel for each
  // picture in its lookahead (10 at veryfast, 40 at its own default) and
  // reordering, and one more a frame thread (it runs 1.5 a core).
  const bool quick = options.preset.empty() || options.preset == "veryfast" ||
                     options.preset == "superfast" || options.preset == "ultrafast";
  if (name == "libx264") {
    *fp = {fp->inputFrameBytes, 9 * pixels, quick ? 14 : 44, 1, cores * 3 / 2};
  } else if (name == "libx265") {
    *fp = {fp->inputFrameBytes, 9 * pixels, 25, 1, std::clamp(cores / 2, 1, 6)};
  } else if (name.rfind("libvpx", 0) == 0 || name == "libaom-av1" || name == "libsvtav1" ||
             name == "librav1e") {
    // Lag of 25 to 35 pictures and 8 references.
    *fp = {fp->inputFrameBytes, 4 * pixels, 40, 0, 1};
  } else {
    // Intra and slice-threaded encoders (FFV1, ProRes, MJPEG, ...): the
    // picture at hand and one being written.
    *fp = {fp->inputFrameBytes, fp->inputFrameBytes, 2, 0, 1};
  }
  return true;
}

std::unique_ptr<ClipWriter> ClipWriter::Open(const std::string& path,
                                             const std::string& nameForFormat, int width,
                                             int height, Rational fps, AudioFormat audio,
                                             const OutputOptions& options, std::string* error) {
  QuietLibraryLog();
  Container container;
  if (!ResolveContainer(path, nameForFormat, options, &container, error)) return nullptr;
  const AVOutputFormat* ofmt = container.format;
  const bool withAudio = audio.channels > 0;
  const AVCodec* vcodec = nullptr;
  const AVCodec* acodec = nullptr;
  if (!ChooseVideoEncoder(container, options, &vcodec, error)) return nullptr;
  if (!ChooseAudioEncoder(container, options, vcodec, withAudio, &acodec, error)) return nullptr;

  std::unique_ptr<ClipWriter> w(new ClipWriter);
  w->m_impl = std::make_unique<Impl>();
  Impl& m = *w->m_impl;
  m.audio = audio;
  m.pkt = AllocPacket();
  const std::string target = container.toStdout ? "pipe:1" : path;
  int r = avformat_alloc_output_context2(&m.oc, ofmt, nullptr, target.c_str());
  if (r < 0 || !m.oc) {
    *error = "cannot make the output: " + AvError(r);
    return nullptr;
  }

  // Video.
  m.venc = avcodec_alloc_context3(vcodec);
  if (!m.venc) throw std::bad_alloc();
  m.venc->width = width;
  m.venc->height = height;
  m.venc->time_base = AVRational{fps.den, fps.num};
  m.venc->framerate = AVRational{fps.num, fps.den};
  m.venc->sample_aspect_ratio = AVRational{options.pixelAspect.num, options.pixelAspect.den};
  m.venc->thread_count = options.maxEncoderThreads > 0 ? options.maxEncoderThreads : 0;
  if (!ApplyQuality(vcodec, m.venc, options, error)) return nullptr;
  // Y4M holds YUV pictures alone: its raw frames take the lossy formats.
  const bool lossless = LosslessOnly(vcodec->id) && std::strcmp(ofmt->name, "yuv4mpegpipe") != 0;
  const bool even = width % 2 == 0 && height % 2 == 0;
  if (!options.pixelFormat.empty()) {
    if (!PixelFormatByName(vcodec, options.pixelFormat, even, &m.inputFormat, error)) return nullptr;
  } else {
    m.inputFormat = ChoosePixelFormat(vcodec->pix_fmts, lossless, even);
    KeepChromaLayout(vcodec, static_cast<AVPixelFormat>(options.sourcePixelFormat), lossless, even,
                     &m.inputFormat, &m.notes);
  }
  if (m.inputFormat == AV_PIX_FMT_NONE) {
    if (!SetUpHardwareFrames(vcodec, m.venc, &m.hwFrames, &m.inputFormat, error)) return nullptr;
  } else {
    m.venc->pix_fmt = m.inputFormat;
  }
  // x265 reports on its own stream, past FFmpeg's log; only its errors.
  if (std::strcmp(vcodec->name, "libx265") == 0) av_opt_set(m.venc->priv_data, "x265-params", "log-level=error", 0);
  if (vcodec->id == AV_CODEC_ID_FFV1) {
    // Large slices coded in parallel, with checksums.
    av_opt_set_int(m.venc->priv_data, "level", 3, 0);
    av_opt_set_int(m.venc->priv_data, "slices", 16, 0);
  }
  if (vcodec->id == AV_CODEC_ID_MJPEG) {
    // Motion JPEG is full range by custom; the converter writes limited
    // range, which the encoder then tags (and FFmpeg reads back right).
    m.venc->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
  }
  if (IsYuv(m.inputFormat)) {
    m.venc->colorspace = AVCOL_SPC_BT709;
    m.venc->color_primaries = AVCOL_PRI_BT709;
    m.venc->color_trc = AVCOL_TRC_BT709;
    m.venc->color_range = AVCOL_RANGE_MPEG;
  }
  if (ofmt->flags & AVFMT_GLOBALHEADER) m.venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  r = avcodec_open2(m.venc, vcodec, nullptr);
  if (r < 0) {
    *error = std::string("cannot open the ") + vcodec->name + " encoder: " + AvError(r) +
             (IsHardwareEncoder(vcodec) ? " (this machine may lack its hardware or driver); try " +
                                     SoftwareSuggestion(vcodec->id)
                               : "");
    return nullptr;
  }
  m.vst = avformat_new_stream(m.oc, nullptr);
  if (!m.vst) throw std::bad_alloc();
  avcodec_parameters_from_context(m.vst->codecpar, m.venc);
  m.vst->time_base = m.venc->time_base;
  m.vst->avg_frame_rate = m.venc->framerate;
  m.vst->sample_aspect_ratio = m.venc->sample_aspect_ratio;

  // Audio.
  if (acodec) {
    AVChannelLayout in = ChannelLayoutOf(audio);
    if (!OpenAudioEncoder(acodec, ofmt, in, audio, options.soundFrom, &m.aenc, &m.notes, error)) {
      av_channel_layout_uninit(&in);
      return nullptr;
    }
    m.ast = avformat_new_stream(m.oc, nullptr);
    if (!m.ast) throw std::bad_alloc();
    avcodec_parameters_from_context(m.ast->codecpar, m.aenc);
    m.ast->time_base = m.aenc->time_base;
    const bool mixed = OpenResampler(&m.swr, m.aenc->ch_layout, m.aenc->sample_fmt, m.aenc->sample_rate, in,
                                     AV_SAMPLE_FMT_S16, audio.sampleRate);
    if (!mixed) {
      *error = "cannot convert the " + DescribeLayout(in) + " sound" +
               (options.soundFrom.empty() ? "" : " of " + options.soundFrom) + " at " + std::to_string(audio.sampleRate) +
               " Hz to what the " + acodec->name + " encoder takes (" + DescribeLayout(m.aenc->ch_layout) +
               " at " + std::to_string(m.aenc->sample_rate) + " Hz)";
      av_channel_layout_uninit(&in);
      return nullptr;
    }
    av_channel_layout_uninit(&in);
    m.fifo = av_audio_fifo_alloc(m.aenc->sample_fmt, m.aenc->ch_layout.nb_channels, 4096);
    if (!m.fifo) throw std::bad_alloc();
  }

  WriteMetadata(options.metadata, m.oc, m.vst, m.ast);

  r = avio_open(&m.oc->pb, target.c_str(), AVIO_FLAG_WRITE);
  if (r < 0) {
    // The user's name, not the temporary one.
    *error = MediaError(container.toStdout ? "to standard output" : nameForFormat, r, -1, true);
    return nullptr;
  }
  AVDictionary* opts = nullptr;
  // AVI counts pictures, not times: shifting every stream past the sound's
  // priming (which starts before 0) would cost an empty picture up front.
  if (std::strcmp(ofmt->name, "avi") == 0) m.oc->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
  if (IsMovFamily(ofmt->name)) {
    // A stream cannot have its index moved to the front afterwards; it
    // goes out in fragments instead.
    av_dict_set(&opts, "movflags", container.toStdout ? "+frag_keyframe+empty_moov+default_base_moof" : "+faststart", 0);
  }
  r = avformat_write_header(m.oc, &opts);
  av_dict_free(&opts);
  if (r < 0) {
    // What a format cannot hold, when it does not say so in advance, shows
    // here.
    if (r == AVERROR(EINVAL)) {
      const AVCodecID audioId = acodec ? acodec->id : AV_CODEC_ID_NONE;
      *error = container.Words() + " cannot hold " + CodecWords(vcodec->id) + " video" +
               (acodec ? " with " + CodecWords(audioId) + " audio" : "") +
               container.Alternatives(vcodec->id, audioId);
    } else {
      *error = "cannot write the output's header: " + AvError(r);
    }
    return nullptr;
  }
  m.pictures = std::make_unique<FramePool>(m.inputFormat, m.venc->width, m.venc->height);
  return w;
}

ClipWriter::~ClipWriter() = default;

const std::vector<std::string>& ClipWriter::Notes() const { return m_impl->notes; }

int ClipWriter::Channels() const { return m_impl->audio.channels; }

bool ClipWriter::TakesAsIs(const AVFrame* f) const {
  const AVCodecContext* enc = m_impl->venc;
  if (f->format != m_impl->inputFormat || f->width != enc->width || f->height != enc->height) return false;
  if (!IsYuv(static_cast<AVPixelFormat>(f->format))) return true;
  // The converter would read it as this colour coding and write BT.709.
  return f->color_range != AVCOL_RANGE_JPEG && SourceColorspace(f) == SWS_CS_ITU709;
}

FramePtr ClipWriter::NewVideoFrame() const { return m_impl->pictures->Get(); }

std::int64_t ClipWriter::PicturesMade() const { return m_impl->pictures->Made(); }

bool ClipWriter::Drain(AVCodecContext* ctx, AVStream* st, std::string* error) {
  Impl& m = *m_impl;
  for (;;) {
    const int r = avcodec_receive_packet(ctx, m.pkt.get());
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) {
      *error = "cannot encode: " + AvError(r);
      return false;
    }
    av_packet_rescale_ts(m.pkt.get(), ctx->time_base, st->time_base);
    m.pkt->stream_index = st->index;
    const int w = av_interleaved_write_frame(m.oc, m.pkt.get());
    if (w < 0) {
      *error = "cannot write the output: " + AvError(w);
      return false;
    }
  }
}

bool ClipWriter::WriteVideo(FramePtr frame, std::string* error) {
  Impl& m = *m_impl;
  frame->pts = m.videoPts++;
  frame->color_range = m.venc->color_range;
  frame->colorspace = m.venc->colorspace;
  if (m.hwFrames) {
    FramePtr hw = AllocFrame();
    int r = av_hwframe_get_buffer(m.hwFrames, hw.get(), 0);
    if (r >= 0) r = av_hwframe_transfer_data(hw.get(), frame.get(), 0);
    if (r < 0) {
      *error = "cannot hand the picture to the hardware encoder: " + AvError(r);
      return false;
    }
    av_frame_copy_props(hw.get(), frame.get());
    frame = std::move(hw);
  }
  const int r = avcodec_send_frame(m.venc, frame.get());
  if (r < 0) {
    *error = "cannot encode: " + AvError(r);
    return false;
  }
  return Drain(m.venc, m.vst, error);
}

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
    av_audio_fifo_read(m.fifo, reinterpret_cast<void**>(f->extended_data), n);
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

// Converts interleaved 16-bit sound (null: what the resampler still holds)
// into the encoder's format, layout and rate, onto the queue.
bool ClipWriter::Resample(const std::uint8_t* const* in, int count, std::string* error) {
  Impl& m = *m_impl;
  const int room = swr_get_out_samples(m.swr, count);
  if (room <= 0) return true;
  FramePtr f = AllocFrame();
  f->nb_samples = room;
  f->format = m.aenc->sample_fmt;
  av_channel_layout_copy(&f->ch_layout, &m.aenc->ch_layout);
  if (av_frame_get_buffer(f.get(), 0) < 0) throw std::bad_alloc();
  // Planar sound of more than eight channels keeps its planes past `data`:
  // every plane pointer comes from `extended_data`.
  const int got = swr_convert(m.swr, f->extended_data, room, const_cast<const std::uint8_t**>(in), count);
  if (got < 0) {
    *error = "cannot convert the audio";
    return false;
  }
  if (av_audio_fifo_write(m.fifo, reinterpret_cast<void**>(f->extended_data), got) < got) throw std::bad_alloc();
  return true;
}

bool ClipWriter::WriteAudio(const std::int16_t* samples, std::int64_t count, std::string* error) {
  Impl& m = *m_impl;
  if (count <= 0 || !m.aenc) return true;
  const std::uint8_t* in[1] = {reinterpret_cast<const std::uint8_t*>(samples)};
  if (!Resample(in, static_cast<int>(count), error)) return false;
  return FlushAudio(false, error);
}

bool ClipWriter::Finish(std::string* error) {
  Impl& m = *m_impl;
  if (m.aenc) {
    if (!Resample(nullptr, 0, error) || !FlushAudio(true, error)) return false;
    avcodec_send_frame(m.aenc, nullptr);
    if (!Drain(m.aenc, m.ast, error)) return false;
  }
  avcodec_send_frame(m.venc, nullptr);
  if (!Drain(m.venc, m.vst, error)) return false;
  m.finished = true;  // both encoders have been told the stream ended
  int r = av_write_trailer(m.oc);
  if (r < 0) {
    *error = "cannot finish the output: " + AvError(r);
    return false;
  }
  if (m.oc->pb) {
    r = avio_closep(&m.oc->pb);
    if (r < 0) {
      *error = "cannot finish the output: " + AvError(r);
      return false;
    }
  }
  return true;
}

}  // namespace dravik::render
