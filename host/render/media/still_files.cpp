/*
 * Reads and writes still pictures and 16-bit WAV sound through FFmpeg. ReadImage decodes the first
 * frame of a clip and has FrameConverter turn it into the host's bottom-up BGR rows; WriteImage
 * undoes that layout, encodes one frame in memory and hands the finished bytes to WriteBytes.
 * ReadWav collects packets from the demuxer, while WriteWav takes its bytes from WavFileBytes and
 * ends in WriteBytes too. Failures come back as false with a message in `error`; failed
 * allocations throw.
 */
#include "media/still_files.h"

#include <cctype>
#include <cstring>
#include <memory>

#include "media/clip_reader.h"
#include "media/frame_converter.h"
#include "media/media_ffmpeg.h"
#include "media/plain_files.h"

namespace dravik::render {

// ---- Images -----------------------------------------------------------------

bool ReadImage(const std::string& path, BgrImage* image, std::string* error, const ImageFrame* into,
               std::string* warning) {
  std::unique_ptr<ClipReader> r = ClipReader::Open(path, error);
  if (!r) return false;
  if (warning) *warning = DroppedWarning(path, r->Info());
  r->Configure(r->Info().fps, AudioFormat{});
  const AVFrame* f = nullptr;
  if (!r->NextVideo(&f, error)) return false;
  Framing framing;
  // The result takes the frame's size and pixel aspect, and FitPicture says where the picture
  // lands. With Pad and square pixels, 400 x 300 into 1920 x 1080 scales by 3.6 to 1440 x 1080,
  // starting at x = 240; ToBgr blackens the bars on both sides.
  if (into) {
    image->width = into->width;
    image->height = into->height;
    image->sar = into->sar;
    framing = FitPicture(f->width, f->height, r->Info().sar, into->width, into->height, into->sar, into->fit);
  } else {
    image->width = f->width;
    image->height = f->height;
    image->sar = r->Info().sar;
  }
  // Rows are 3 * width bytes with no padding. The cast comes first so that the whole product is
  // worked out in size_t, not int.
  image->bytes.assign(static_cast<std::size_t>(3) * image->width * image->height, 0);
  FrameConverter conv;
  conv.ToBgr(f, image->bytes.data(), image->width, image->height, framing);
  return true;
}

bool SurveyImage(const std::string& path, ClipDemand* demand, std::string* error) {
  std::unique_ptr<ClipReader> r = ClipReader::Open(path, error);
  if (!r) return false;
  *demand = ClipDemand{path, r->Info().width, r->Info().height, r->DecodedFrameBytes(), r->DecoderFrames()};
  return true;
}

namespace {
// avio_write returns nothing; a failure stays in the context's error field. The data is therefore
// flushed first and the field read afterwards.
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
  // Copied before the close, which frees the context and sets `io` to null.
  const int ioError = io->error;
  r = avio_closep(&io);
  if (ioError < 0 || r < 0) {
    *error = "cannot write " + path + ": " + AvError(ioError < 0 ? ioError : r);
    return false;
  }
  return true;
}
}  // namespace

bool CanWriteImage(const std::string& name, std::string* error) {
  const std::string ext = FileExtension(name);
  if (ext == "png" || ext == "bmp") return true;
  *error = "cannot write '" + name + "': images are .png or .bmp";
  return false;
}

// The format follows `nameForFormat`, not `path`: a temporary file "shot.tmp" written for
// "shot.png" holds a PNG.
bool WriteImage(const std::string& path, const std::string& nameForFormat, const BgrImage& image,
                std::string* error) {
  // Past this check the extension is png or bmp, so "not png" below means BMP.
  if (!CanWriteImage(nameForFormat, error)) return false;
  const std::string ext = FileExtension(nameForFormat);
  const bool png = ext == "png";
  const AVCodec* codec = avcodec_find_encoder(png ? AV_CODEC_ID_PNG : AV_CODEC_ID_BMP);
  if (!codec) {
    *error = "this FFmpeg has no image encoder for ." + ext;
    return false;
  }
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  ctx->width = image.width;
  ctx->height = image.height;
  ctx->pix_fmt = png ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_BGR24;
  // A video encoder does not open without a time base; for a single picture its value does not
  // matter.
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
  // Format and size have to be set before this call, which works out the row strides from them. A
  // stride may be wider than the pixels, so rows below are found through linesize.
  if (av_frame_get_buffer(f.get(), 0) < 0) throw std::bad_alloc();
  // Encoders take rows top-down; the host's rows run bottom-up. Only the
  // byte order changes, so the colours stay exact.
  for (int y = 0; y < image.height; ++y) {
    // At height 1080, output row 0 comes from stored row 1079.
    const std::uint8_t* src = &image.bytes[static_cast<std::size_t>(image.height - 1 - y) * 3 * image.width];
    std::uint8_t* dst = f->data[0] + static_cast<std::ptrdiff_t>(y) * f->linesize[0];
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
  // The null frame tells the encoder that no more input follows, so the loop below drains it until
  // it reports AVERROR_EOF.
  if (r >= 0) r = avcodec_send_frame(ctx, nullptr);
  std::vector<std::uint8_t> out;
  while (r >= 0) {
    r = avcodec_receive_packet(ctx, pkt.get());
    if (r < 0) break;
    out.insert(out.end(), pkt->data, pkt->data + pkt->size);
    av_packet_unref(pkt.get());
  }
  avcodec_free_context(&ctx);
  // AVERROR_EOF is the normal end of draining; another code, or no bytes at all, counts as
  // failure. The context is already freed on both ways out.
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
  // Closes the input on each return below.
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> hold(
      fmt, [](AVFormatContext* f) { avformat_close_input(&f); });
  const int a = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  // The codec is tested, not the container: the samples must be signed 16-bit little-endian.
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
      // Packet sizes count bytes, so 4096 bytes add 2048 samples, channels interleaved.
      const auto* s = reinterpret_cast<const std::int16_t*>(pkt->data);
      samples->insert(samples->end(), s, s + pkt->size / 2);
    }
    av_packet_unref(pkt.get());
  }
  // Only the end of the file is a good finish. After a read error `samples` still holds what came
  // before it.
  if (r != AVERROR_EOF) {
    *error = "cannot read " + path + ": " + AvError(r);
    return false;
  }
  return true;
}

// The header and samples are built first, so a format WavFileBytes refuses leaves the file at
// `path` untouched.
bool WriteWav(const std::string& path, const std::vector<std::int16_t>& samples,
              AudioFormat format, std::string* error) {
  std::vector<std::uint8_t> out;
  return WavFileBytes(samples, format, &out, error) && WriteBytes(path, out.data(), out.size(), error);
}

}  // namespace dravik::render
