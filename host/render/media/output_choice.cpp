/*
 * Settles how a clip is written, from the user's options and what the FFmpeg libraries offer.
 * ResolveContainer fills the Container against which ChooseVideoEncoder and ChooseAudioEncoder
 * then test codecs; the sound comes second because a lossless picture codec asks for lossless
 * sound. ApplyQuality and SetUpHardwareFrames work on an encoder context whose width and height
 * are already set. The remaining choosers match pixel formats, sample formats, rates and layouts
 * to the encoder's lists. Failures the user can mend come back as false with a message in `error`,
 * while lack of memory throws.
 */
#include "media/output_choice.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/hwcontext.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <vector>

#include "media/plain_files.h"

namespace dravik::render {

namespace {

// Containers that go back to the start of their file when they finish, so
// cannot be streamed.
bool NeedsSeeking(const char* name) {
  // These are FFmpeg's short muxer names, not file extensions, and they are compared whole, which
  // is why mxf_d10 needs its own entry beside mxf.
  for (const char* n : {"avi", "mxf", "mxf_d10", "mxf_opatom", "gxf", "wav", "w64", "aiff", "rm", "asf",
                        "wtv", "smjpeg", "ivf", "voc"})
    if (std::strcmp(n, name) == 0) return true;
  return false;
}

bool Experimental(const AVCodec* c) { return (c->capabilities & AV_CODEC_CAP_EXPERIMENTAL) != 0; }

// The encoders of `id` that run on any machine, in FFmpeg's order.
std::vector<const AVCodec*> SoftwareEncoders(AVCodecID id) {
  std::vector<const AVCodec*> list;
  // The iterator's opaque state must start as null to begin at the first codec.
  void* it = nullptr;
  while (const AVCodec* c = av_codec_iterate(&it)) {
    if (av_codec_is_encoder(c) && c->id == id && !IsHardwareEncoder(c) && !Experimental(c)) list.push_back(c);
  }
  return list;
}

// Null comes with `error` set, for three cases in turn: an encoder of the wrong kind, a name that
// is no encoder, and an experimental encoder.
const AVCodec* FindEncoder(const std::string& name, AVMediaType type, std::string* error) {
  const char* kind = type == AVMEDIA_TYPE_VIDEO ? "video" : "audio";
  const char* flag = type == AVMEDIA_TYPE_VIDEO ? "--vcodec" : "--acodec";
  const AVCodec* c = avcodec_find_encoder_by_name(name.c_str());
  if (c && c->type != type) {
    const std::string article = type == AVMEDIA_TYPE_VIDEO ? "a " : "an ";
    *error = "'" + name + "' is not " + article + kind + " encoder (" + flag + " takes " + article + kind + " encoder)";
    return nullptr;
  }
  if (!c) {
    // A codec's name (h264, vp9) rather than an encoder's: name its encoders.
    const AVCodecDescriptor* d = avcodec_descriptor_get_by_name(name.c_str());
    // `names` gets filled only when `d` is set, so the message can read d->id whenever `names` is
    // not empty. Asked for "vp9", it offers libvpx-vp9 if this FFmpeg was built with it.
    std::string names;
    if (d && d->type == type) {
      for (const AVCodec* e : SoftwareEncoders(d->id)) names += (names.empty() ? "" : ", ") + std::string(e->name);
    }
    *error = "this FFmpeg has no " + std::string(kind) + " encoder named '" + name + "'" +
             (names.empty() ? " (ffmpeg -encoders lists them)" : "; for " + CodecWords(d->id) + " use " + names);
    return nullptr;
  }
  if (Experimental(c)) {
    const auto others = SoftwareEncoders(c->id);
    *error = "the " + name + " encoder is experimental in this FFmpeg" +
             (others.empty() ? "; choose another " + std::string(kind) + " encoder"
                             : "; use " + std::string(others[0]->name));
    return nullptr;
  }
  return c;
}

// The preferred name is taken without comparing its codec to `id`, so the caller must pass a
// matching pair. Null means neither it nor a software encoder for `id` was found.
const AVCodec* PreferredEncoder(AVCodecID id, const char* preferredName) {
  if (preferredName) {
    if (const AVCodec* c = avcodec_find_encoder_by_name(preferredName)) return c;
  }
  const auto list = SoftwareEncoders(id);
  return list.empty() ? nullptr : list[0];
}

const AVOption* EncoderOption(const AVCodec* codec, const char* name) {
  // An encoder without private options has no class to search.
  if (!codec->priv_class) return nullptr;
  // The fake-object flag lets the search run on a pointer to the class alone, so options can be
  // looked up without an opened encoder.
  return av_opt_find2(const_cast<AVClass**>(&codec->priv_class), name, nullptr, 0,
                      AV_OPT_SEARCH_FAKE_OBJ, nullptr);
}

bool IsX26x(const AVCodec* codec) {
  return std::strcmp(codec->name, "libx264") == 0 || std::strcmp(codec->name, "libx264rgb") == 0 ||
         std::strcmp(codec->name, "libx265") == 0;
}

// The named values an option takes, for a message.
std::string OptionChoices(const AVCodec* codec, const AVOption* opt) {
  // Named values are constants that carry the same unit string as the option. An option with
  // neither names nor an integer range gives an empty text, and the caller then leaves the list
  // out of its message.
  std::string list;
  if (opt->unit) {
    for (const AVOption* o = codec->priv_class->option; o && o->name; ++o) {
      if (o->type == AV_OPT_TYPE_CONST && o->unit && std::strcmp(o->unit, opt->unit) == 0)
        list += (list.empty() ? "" : ", ") + std::string(o->name);
    }
  }
  // Below 0 stands for the encoder's own choice.
  if (list.empty() && opt->type == AV_OPT_TYPE_INT)
    list = std::to_string(static_cast<long long>(std::max(0.0, opt->min))) + " to " +
           std::to_string(static_cast<long long>(opt->max));
  return list;
}

// What ChoosePixelFormat asks for, in order of preference. All but Any also demand 8-bit samples,
// no alpha and at least three components.
enum class Family { Yuv420, Yuv444, Yuv, Rgb, Any };

bool FullRangeOnly(AVPixelFormat f) {
  return f == AV_PIX_FMT_YUVJ420P || f == AV_PIX_FMT_YUVJ422P || f == AV_PIX_FMT_YUVJ444P ||
         f == AV_PIX_FMT_YUVJ440P || f == AV_PIX_FMT_YUVJ411P;
}

bool InFamily(AVPixelFormat f, Family family) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(f);
  // Hardware, palette and bit-packed formats are out for every family, Any included.
  if (!d || (d->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM)))
    return false;
  // The converter writes limited-range YUV, which the J formats are not.
  if (FullRangeOnly(f) || !sws_isSupportedOutput(f)) return false;
  // Any returns before the depth test, so 10-bit, grey and alpha formats can still be had as a
  // last resort or by name.
  if (family == Family::Any) return true;
  bool eightBit = true;
  for (int i = 0; i < d->nb_components; ++i) eightBit = eightBit && d->comp[i].depth == 8;
  // The component count keeps grey formats out, which carry no RGB flag and would otherwise pass
  // as YUV.
  if (!eightBit || (d->flags & AV_PIX_FMT_FLAG_ALPHA) || d->nb_components < 3) return false;
  const bool rgb = (d->flags & AV_PIX_FMT_FLAG_RGB) != 0;
  switch (family) {
    case Family::Rgb: return rgb;
    case Family::Yuv: return !rgb;
    case Family::Yuv420: return !rgb && d->log2_chroma_w == 1 && d->log2_chroma_h == 1;
    case Family::Yuv444: return !rgb && d->log2_chroma_w == 0 && d->log2_chroma_h == 0;
    case Family::Any: break;
  }
  return true;
}

}  // namespace

// ---- Names in plain words ----------------------------------------------------

std::string CodecWords(AVCodecID id) {
  static const std::pair<AVCodecID, const char*> kWords[] = {
      {AV_CODEC_ID_H264, "H.264"},        {AV_CODEC_ID_HEVC, "H.265 (HEVC)"},
      {AV_CODEC_ID_VP8, "VP8"},           {AV_CODEC_ID_VP9, "VP9"},
      {AV_CODEC_ID_AV1, "AV1"},           {AV_CODEC_ID_MPEG4, "MPEG-4"},
      {AV_CODEC_ID_MPEG2VIDEO, "MPEG-2"}, {AV_CODEC_ID_PRORES, "ProRes"},
      {AV_CODEC_ID_FFV1, "FFV1"},         {AV_CODEC_ID_MJPEG, "Motion JPEG"},
      {AV_CODEC_ID_THEORA, "Theora"},     {AV_CODEC_ID_AAC, "AAC"},
      {AV_CODEC_ID_OPUS, "Opus"},         {AV_CODEC_ID_VORBIS, "Vorbis"},
      {AV_CODEC_ID_FLAC, "FLAC"},         {AV_CODEC_ID_MP3, "MP3"},
      {AV_CODEC_ID_MP2, "MP2"},           {AV_CODEC_ID_AC3, "AC-3"},
      {AV_CODEC_ID_ALAC, "ALAC"},         {AV_CODEC_ID_PCM_S16LE, "16-bit PCM"},
  };
  for (const auto& [known, words] : kWords)
    if (known == id) return words;
  // Other codecs by their short name; the long names of some ("FFmpeg
  // video codec #1") mean nothing to a user.
  std::string name = avcodec_get_name(id);
  // pcm_s24le reads "PCM S24LE". The cast to unsigned char matters because toupper is undefined
  // for negative values.
  for (char& c : name) c = c == '_' ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

std::string Container::Words() const {
  // `ext` is empty when the format came from --format or standard output, as ResolveContainer
  // fills it from a file name only. The test also has to come before ext[0]: strchr finds the
  // terminating zero of its string, so an empty text would count as a vowel.
  if (ext.empty()) return std::string("the ") + format->name + " format";
  // "an .mp4", "a .webm": by how the first letter is said.
  const bool vowelSound =
      std::strchr("aefhilmnorsx", ext[0]) != nullptr && ext != "mov" && ext != "nut";
  return std::string(vowelSound ? "an ." : "a .") + ext + " file";
}

// Lists other containers that take `id`, and `also` too unless it is AV_CODEC_ID_NONE. The text
// starts with its own separator, so callers append it directly; it is empty when nothing fits.
std::string Container::Alternatives(AVCodecID id, AVCodecID also) const {
  std::string list;
  const char* const names[] = {"mkv", "mp4", "mov", "webm", "nut", "avi"};
  std::vector<std::string> fits;
  for (const char* n : names) {
    const AVOutputFormat* f = av_guess_format(nullptr, (std::string("x.") + n).c_str(), nullptr);
    // The container in use is skipped, and so is one for which FFmpeg gives any answer but a clear
    // yes, so that no doubtful advice is printed.
    if (!f || f == format || avformat_query_codec(f, id, FF_COMPLIANCE_NORMAL) != 1) continue;
    if (also != AV_CODEC_ID_NONE && avformat_query_codec(f, also, FF_COMPLIANCE_NORMAL) != 1) continue;
    // Without an extension the user is naming formats, so the muxer's name is offered: matroska
    // rather than .mkv.
    fits.push_back(ext.empty() ? f->name : std::string(".") + n);
  }
  if (fits.empty()) return "";
  // Three entries join as ".mkv, .mp4 or .mov": the second gets a comma, and the third, where i +
  // 1 equals the size, gets " or ".
  for (std::size_t i = 0; i < fits.size(); ++i)
    list += (i == 0 ? "" : i + 1 == fits.size() ? " or " : ", ") + fits[i];
  return toStdout ? "; use --format " + list : "; use " + list;
}

std::string Container::CannotHold(AVCodecID id, const char* kind) const {
  return Words() + " cannot hold " + CodecWords(id) + " " + kind + Alternatives(id);
}

bool IsMovFamily(const char* name) {
  for (const char* n : {"mp4", "mov", "ipod", "ismv", "3gp", "3g2", "psp", "f4v"})
    if (std::strcmp(n, name) == 0) return true;
  return false;
}

bool ResolveContainer(const std::string& path, const std::string& nameForFormat,
                      const OutputOptions& options, Container* c, std::string* error) {
  // --format wins over everything, then standard output takes the default stream format, and
  // otherwise the name's ending decides. `nameForFormat` is what gets examined for that ending,
  // while `path` serves only to recognise "-".
  c->toStdout = path == "-";
  if (!options.format.empty()) {
    c->format = av_guess_format(options.format.c_str(), nullptr, nullptr);
    // av_guess_format gives a best guess, so the name is compared once more: matroska is taken,
    // while mkv, an extension, is refused.
    if (!c->format || std::strcmp(c->format->name, options.format.c_str()) != 0) {
      *error = "unknown container format '" + options.format +
               "' (--format takes a name such as matroska, nut, mpegts or mp4)";
      return false;
    }
  } else if (c->toStdout) {
    c->format = av_guess_format(kStreamFormat, nullptr, nullptr);
  } else {
    c->ext = FileExtension(nameForFormat);
    // A name without an extension skips the guess and ends in the same message as an unknown one.
    c->format = c->ext.empty() ? nullptr : av_guess_format(nullptr, nameForFormat.c_str(), nullptr);
    if (!c->format) {
      *error = "cannot tell the container from the name '" + nameForFormat +
               "'; end it with .mkv, .mp4, .mov or .webm (or give --format)";
      return false;
    }
  }
  // Muxers with this flag open their outputs themselves, so they cannot be given one file or a
  // pipe to write to.
  if (c->format->flags & AVFMT_NOFILE) {
    *error = std::strcmp(c->format->name, "image2") == 0
                 ? c->Words() + " holds one picture, not a clip (frame writes one); use .mkv, .mp4, .mov or .webm"
                 : c->Words() + " is a set of files, not one; use .mkv, .mp4, .mov or .webm";
    return false;
  }
  // Tested once the format is known, so that a format given with --format is held to the same rule
  // as the default.
  if (c->toStdout && NeedsSeeking(c->format->name)) {
    *error = std::string("the ") + c->format->name +
             " format goes back over its file to finish it, so it cannot be streamed to standard "
             "output; use --format matroska, nut or mpegts";
    return false;
  }
  return true;
}

// ---- Encoders -----------------------------------------------------------------

bool IsHardwareEncoder(const AVCodec* c) {
  if (c->capabilities & (AV_CODEC_CAP_HARDWARE | AV_CODEC_CAP_HYBRID)) return true;
  // Wrappers of device APIs that do not set the flag.
  const std::string name = c->name;
  // Matched as endings, with something required before them: in h264_qsv the last four characters
  // equal "_qsv".
  for (const char* api : {"_omx", "_qsv", "_v4l2m2m", "_mediacodec", "_videotoolbox", "_amf", "_mf"}) {
    const std::size_t n = std::strlen(api);
    if (name.size() > n && name.compare(name.size() - n, n, api) == 0) return true;
  }
  return false;
}

bool LosslessOnly(AVCodecID id) {
  const AVCodecDescriptor* d = avcodec_descriptor_get(id);
  // Codecs that have both modes do not count: H.264 carries both flags, FFV1 the lossless one
  // alone. An id without a descriptor counts as not lossless.
  return d && (d->props & AV_CODEC_PROP_LOSSLESS) && !(d->props & AV_CODEC_PROP_LOSSY);
}

std::string SoftwareSuggestion(AVCodecID id) {
  const auto list = SoftwareEncoders(id);
  return list.empty() ? "a software encoder" : std::string("a software encoder such as ") + list[0]->name;
}

bool ChooseVideoEncoder(const Container& c, const OutputOptions& o, const AVCodec** out,
                        std::string* error) {
  // --vcodec names an exact encoder, --codec one of two short words, and without either the
  // container decides. `*out` is written on success only.
  if (!o.codec.empty() && !o.vcodec.empty()) {
    *error = "--codec is the short form of --vcodec; give one of them";
    return false;
  }
  const AVCodec* codec = nullptr;
  if (!o.vcodec.empty()) {
    codec = FindEncoder(o.vcodec, AVMEDIA_TYPE_VIDEO, error);
    if (!codec) return false;
  } else if (o.codec == "ffv1") {
    codec = PreferredEncoder(AV_CODEC_ID_FFV1, nullptr);
  } else if (o.codec == "h264" || (o.codec.empty() && (c.Holds(AV_CODEC_ID_H264) == 1 ||
                                                        std::strcmp(c.format->name, "mpegts") == 0))) {
    // libx264 is taken when this FFmpeg has it, otherwise the first software H.264 encoder.
    // MPEG-TS is matched by name above, so it gets H.264 whatever Holds answers for it.
    codec = PreferredEncoder(AV_CODEC_ID_H264, "libx264");
  } else if (!o.codec.empty()) {
    *error = "unknown codec '" + o.codec +
             "' (--codec takes h264 or ffv1; --vcodec takes any encoder's name, such as libvpx-vp9)";
    return false;
  } else if (c.format->video_codec == AV_CODEC_ID_NONE) {
    *error = c.Words() + " cannot hold video; use .mkv, .mp4, .mov or .webm";
    return false;
  } else {
    // The container does not confirm H.264, so the muxer's own default codec is used.
    codec = PreferredEncoder(c.format->video_codec, nullptr);
  }
  if (!codec) {
    *error = "this FFmpeg has no " + (o.codec.empty() ? std::string("video") : o.codec) + " encoder";
    return false;
  }
  // A plain 0 refuses. The default choice above wants a firm 1, but an encoder the user named
  // passes here on an unclear answer, and the muxer then has the last word.
  if (c.Holds(codec->id) == 0) {
    *error = c.CannotHold(codec->id, "video");
    return false;
  }
  *out = codec;
  return true;
}

bool ChooseAudioEncoder(const Container& c, const OutputOptions& o, const AVCodec* video,
                        bool withAudio, const AVCodec** out, std::string* error) {
  const AVCodec* codec = nullptr;
  if (!o.acodec.empty()) {
    // Checked even without sound to write, so that a typing error shows.
    codec = FindEncoder(o.acodec, AVMEDIA_TYPE_AUDIO, error);
    if (!codec) return false;
  }
  // Success without sound leaves `*out` untouched, so the caller must have set it to null or tell
  // by `withAudio`. Past this point `video` is read and must not be null.
  if (!withAudio) return true;
  if (codec) {
    // As asked.
  } else if (LosslessOnly(video->id)) {
    // Lossless pictures keep lossless sound.
    for (AVCodecID id : {AV_CODEC_ID_PCM_S16LE, AV_CODEC_ID_FLAC}) {
      // PCM is tried before FLAC. If the container confirms neither, `codec` stays null and the
      // message below is given, rather than a fall back to lossy sound.
      if (c.Holds(id) == 1) {
        codec = PreferredEncoder(id, nullptr);
        break;
      }
    }
  } else if (c.Holds(AV_CODEC_ID_AAC) == 1 || std::strcmp(c.format->name, "mpegts") == 0) {
    // FFmpeg's own "aac" encoder is preferred by name. MPEG-TS is again matched by name instead of
    // relying on Holds.
    codec = PreferredEncoder(AV_CODEC_ID_AAC, "aac");
  } else if (c.format->audio_codec != AV_CODEC_ID_NONE) {
    codec = PreferredEncoder(c.format->audio_codec, nullptr);
  }
  if (!codec) {
    *error = c.Words() + " has no audio codec to store the sound in; use .mkv, .mp4, .mov or .webm";
    return false;
  }
  if (c.Holds(codec->id) == 0) {
    *error = c.CannotHold(codec->id, "audio");
    return false;
  }
  *out = codec;
  return true;
}

// ---- Quality options -------------------------------------------------------------

bool ApplyQuality(const AVCodec* codec, AVCodecContext* ctx, const OutputOptions& o, std::string* error) {
  // A negative crf and a bitrate of 0 stand for options not given, so --crf 0 counts as a real
  // request.
  const std::string name = codec->name;
  if (o.crf >= 0 && o.bitrate > 0) {
    *error = "give --crf or --bitrate, not both";
    return false;
  }
  std::string preset = o.preset;
  // Of all encoders libx264 alone gets a preset of its own here; the others keep their built-in
  // default unless the user names one.
  if (preset.empty() && std::strcmp(codec->name, "libx264") == 0) preset = "veryfast";
  if (!preset.empty()) {
    const AVOption* opt = EncoderOption(codec, "preset");
    if (!opt) {
      *error = "the " + name + " encoder has no presets; leave out --preset";
      return false;
    }
    static const char* const kX26xPresets[] = {"ultrafast", "superfast", "veryfast", "faster",
                                               "fast",      "medium",    "slow",     "slower",
                                               "veryslow",  "placebo"};
    bool known = true;
    std::string choices;
    if (IsX26x(codec)) {
      // x264 and x265 keep the preset as free text, which av_opt_set accepts whatever it says, so
      // the name has to be checked here to give a useful message.
      known = std::find_if(std::begin(kX26xPresets), std::end(kX26xPresets),
                           [&](const char* p) { return preset == p; }) != std::end(kX26xPresets);
      for (const char* p : kX26xPresets) choices += (choices.empty() ? "" : ", ") + std::string(p);
    } else {
      // For other encoders av_opt_set itself judges the name below, and the choices serve the
      // message alone.
      choices = OptionChoices(codec, opt);
    }
    if (!known || av_opt_set(ctx->priv_data, "preset", preset.c_str(), 0) < 0) {
      *error = "'" + preset + "' is not a preset of the " + name + " encoder" +
               (choices.empty() ? "" : " (it takes " + choices + ")");
      return false;
    }
  }
  if (o.crf >= 0) {
    // nvenc calls its constant quality cq.
    const char* optName = EncoderOption(codec, "crf") ? "crf" : EncoderOption(codec, "cq") ? "cq" : nullptr;
    if (!optName) {
      *error = "the " + name + " encoder has no --crf" +
               (LosslessOnly(codec->id) ? " (it is lossless)" : "; give --bitrate instead");
      return false;
    }
    // Not null: optName was picked above by finding this very option.
    const AVOption* opt = EncoderOption(codec, optName);
    // x264 and x265 declare no upper bound, though 51 is their lowest quality.
    const double lo = std::max(0.0, opt->min);
    // With libx264 the lower bound of -1 becomes 0 and the upper one 51, so 52 is refused. The cap
    // also keeps the number printed in the message sensible, as the declared maximum is a huge
    // float.
    const double hi = IsX26x(codec) ? 51 : opt->max;
    if (o.crf < lo || o.crf > hi) {
      *error = "--crf for the " + name + " encoder takes a whole number from " +
               std::to_string(static_cast<long long>(lo)) + " to " + std::to_string(static_cast<long long>(hi));
      return false;
    }
    av_opt_set_int(ctx->priv_data, optName, o.crf, 0);
  }
  // An encoder with neither crf nor qp that is not lossless gets a bitrate from the picture size
  // when the user gave no quality: 1280x720 makes 3686400 bits a second, while 320x240 would make
  // 307200 and is raised to 1000000. This is why width and height must be in the context before
  // the call.
  if (o.bitrate > 0) {
    if (LosslessOnly(codec->id)) {
      *error = "the " + name + " encoder is lossless and takes no --bitrate";
      return false;
    }
    ctx->bit_rate = o.bitrate;
  } else if (o.crf < 0 && !EncoderOption(codec, "crf") && !LosslessOnly(codec->id) &&
             !EncoderOption(codec, "qp")) {
    // Encoders steered by bitrate alone (mpeg4, mpeg2video, theora)
    // default to 200 kb/s, which shows blocks at any size; about 4 bits a
    // pixel a second looks clean. Small pictures get more, or theora
    // drops frames.
    ctx->bit_rate = std::max<std::int64_t>(static_cast<std::int64_t>(ctx->width) * ctx->height * 4, 1000000);
  }
  return true;
}

// ---- Pixel formats ----------------------------------------------------------------

AVPixelFormat ChoosePixelFormat(const AVPixelFormat* supported, bool lossless, bool even) {
  // Lossless output prefers RGB because the host's pictures are BGR and the step to YUV would
  // round them. Even sizes prefer 4:2:0; odd ones start with 4:4:4, which has no halved chroma to
  // divide.
  const std::vector<Family> order = lossless ? std::vector{Family::Rgb, Family::Yuv444, Family::Any}
                                    : even     ? std::vector{Family::Yuv420, Family::Yuv, Family::Rgb, Family::Any}
                                               : std::vector{Family::Yuv444, Family::Rgb, Family::Any};
  if (!supported) return lossless ? AV_PIX_FMT_BGR24 : even ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV444P;
  // The first family with a match decides, before closeness to the source is weighed. For an
  // encoder offering yuv420p and yuv444p and an even size, yuv420p alone reaches the final pick,
  // although yuv444p would lose less.
  for (Family family : order) {
    std::vector<AVPixelFormat> fits;
    for (const AVPixelFormat* p = supported; *p != AV_PIX_FMT_NONE; ++p)
      if (InFamily(*p, family)) fits.push_back(*p);
    if (fits.empty()) continue;
    // FFmpeg finds the end of the list by this entry.
    fits.push_back(AV_PIX_FMT_NONE);
    return avcodec_find_best_pix_fmt_of_list(fits.data(), AV_PIX_FMT_BGR24, 0, nullptr);
  }
  return AV_PIX_FMT_NONE;
}

namespace {
// "4:4:4" and the like, for the notes.
std::string ChromaWords(const AVPixFmtDescriptor* d) {
  // The descriptor holds shifts, not divisors: width 1 and height 0 means chroma halved across
  // only, which is 4:2:2. Layouts without a common name are shown by the format's name.
  if (d->log2_chroma_w == 0 && d->log2_chroma_h == 0) return "4:4:4";
  if (d->log2_chroma_w == 1 && d->log2_chroma_h == 0) return "4:2:2";
  if (d->log2_chroma_w == 1 && d->log2_chroma_h == 1) return "4:2:0";
  if (d->log2_chroma_w == 2 && d->log2_chroma_h == 0) return "4:1:1";
  if (d->log2_chroma_w == 0 && d->log2_chroma_h == 1) return "4:4:0";
  return av_get_pix_fmt_name(static_cast<AVPixelFormat>(av_pix_fmt_desc_get_id(d)));
}

bool SameLayout(const AVPixFmtDescriptor* a, const AVPixFmtDescriptor* b) {
  return a->log2_chroma_w == b->log2_chroma_w && a->log2_chroma_h == b->log2_chroma_h;
}

// The encoder's 8-bit YUV formats the converter can write, without alpha.
// An encoder without a list (raw frames) takes the planar ones.
std::vector<AVPixelFormat> PlainYuv(const AVCodec* codec) {
  static const AVPixelFormat kPlanar[] = {AV_PIX_FMT_YUV444P, AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV420P,
                                          AV_PIX_FMT_YUV411P, AV_PIX_FMT_YUV440P, AV_PIX_FMT_NONE};
  std::vector<AVPixelFormat> out;
  // InFamily weeds out the J formats, deeper samples and alpha, so the result may be empty even
  // for an encoder that takes YUV.
  for (const AVPixelFormat* p = codec->pix_fmts ? codec->pix_fmts : kPlanar; *p != AV_PIX_FMT_NONE; ++p)
    if (InFamily(*p, Family::Yuv)) out.push_back(*p);
  return out;
}
}  // namespace

void KeepChromaLayout(const AVCodec* codec, AVPixelFormat source, bool lossless, bool even,
                      AVPixelFormat* chosen, std::vector<std::string>* notes) {
  // Runs after a format has been chosen and may replace `*chosen`. An unknown source format has no
  // descriptor, and the choice then stands.
  const AVPixFmtDescriptor* src = av_pix_fmt_desc_get(source);
  const AVPixFmtDescriptor* now = av_pix_fmt_desc_get(*chosen);
  // Only a YUV clip has a layout to keep; RGB and grey pictures take the
  // encoder's usual one, and a lossless encoder keeps every sample anyway.
  if (lossless || !src || !now || (src->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) ||
      src->nb_components < 3 || (now->flags & AV_PIX_FMT_FLAG_RGB))
    return;
  if (SameLayout(src, now)) return;
  // Subsampled layouts need even sizes, as the chosen one did.
  const bool subsampled = src->log2_chroma_w > 0 || src->log2_chroma_h > 0;
  // Formats are matched by chroma shifts, not by name, so a yuvj422p clip that was going to
  // yuv420p gets yuv422p if the encoder has it.
  std::vector<AVPixelFormat> fits;
  for (AVPixelFormat f : PlainYuv(codec))
    if (SameLayout(av_pix_fmt_desc_get(f), src) && (even || !subsampled)) fits.push_back(f);
  if (!fits.empty()) {
    // Here the loss is measured from the clip's own format, where ChoosePixelFormat measures it
    // from BGR24.
    fits.push_back(AV_PIX_FMT_NONE);
    *chosen = avcodec_find_best_pix_fmt_of_list(fits.data(), source, 0, nullptr);
    return;
  }
  // Not a failure: `*chosen` stays as it was and the user is told what changed.
  notes->push_back(std::string("the ") + codec->name + " encoder cannot store " + ChromaWords(src) +
                   " chroma (" + av_get_pix_fmt_name(source) + "); written as " + ChromaWords(now) +
                   " (" + av_get_pix_fmt_name(*chosen) + "); --pix-fmt chooses another");
}

bool PixelFormatByName(const AVCodec* codec, const std::string& name, bool even,
                       AVPixelFormat* format, std::string* error) {
  // An unknown name gives AV_PIX_FMT_NONE, whose descriptor is null; the test of `d` below catches
  // it.
  const AVPixelFormat f = av_get_pix_fmt(name.c_str());
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(f);
  std::string takes;
  if (codec->pix_fmts) {
    for (const AVPixelFormat* p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
      if (InFamily(*p, Family::Any)) takes += std::string(takes.empty() ? "" : ", ") + av_get_pix_fmt_name(*p);
  }
  // An encoder without a list accepts all formats at this step, and InFamily still refuses those
  // the converter cannot write.
  bool taken = codec->pix_fmts == nullptr;
  for (const AVPixelFormat* p = codec->pix_fmts; p && *p != AV_PIX_FMT_NONE; ++p) taken = taken || *p == f;
  if (!d || !taken || !InFamily(f, Family::Any)) {
    *error = "--pix-fmt " + name + ": the " + codec->name + " encoder does not take it" +
             (takes.empty() ? std::string() : " (it takes " + takes + ")");
    return false;
  }
  // Subsampled chroma covers two pixels in at least one direction, so it is refused unless both
  // sides are even.
  if (!even && (d->log2_chroma_w > 0 || d->log2_chroma_h > 0)) {
    *error = "--pix-fmt " + name + " needs a picture of even width and height";
    return false;
  }
  *format = f;
  return true;
}

void WriteMetadata(const ClipMetadata& metadata, AVFormatContext* oc, AVStream* video,
                   AVStream* audio) {
  // av_dict_set copies key and value, so `metadata` need not outlive the call. A repeated key
  // keeps its last value.
  for (const auto& [key, value] : metadata.global) av_dict_set(&oc->metadata, key.c_str(), value.c_str(), 0);
  for (const auto& [key, value] : metadata.video)
    av_dict_set(&video->metadata, key.c_str(), value.c_str(), 0);
  if (audio)
    for (const auto& [key, value] : metadata.audio)
      av_dict_set(&audio->metadata, key.c_str(), value.c_str(), 0);
  // Chapters in milliseconds, as the ffmpeg CLI copies them.
  for (std::size_t i = 0; i < metadata.chapters.size(); ++i) {
    const Chapter& c = metadata.chapters[i];
    // Written as negated comparisons so that NaN times are skipped as well. A chapter of zero
    // length is kept if its end lies after 0.
    if (!(c.end > 0) || !(c.end >= c.start)) continue;
    auto* out = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
    if (!out) throw std::bad_alloc();
    // The id follows the position in the source list, so a skipped chapter leaves a gap in the
    // numbers.
    out->id = static_cast<std::int64_t>(i) + 1;
    out->time_base = AVRational{1, 1000};
    // A chapter from -0.5 s to 2.25 s is stored as 0 to 2250.
    out->start = std::llround(std::max(0.0, c.start) * 1000);
    out->end = std::llround(c.end * 1000);
    for (const auto& [key, value] : c.tags) av_dict_set(&out->metadata, key.c_str(), value.c_str(), 0);
    // The context frees its chapters with itself.
    auto** grown = static_cast<AVChapter**>(
        av_realloc_array(oc->chapters, oc->nb_chapters + 1, sizeof *oc->chapters));
    // On failure the old array is untouched and still belongs to the context, but the new chapter
    // is not in it yet and has to be freed by hand.
    if (!grown) {
      av_dict_free(&out->metadata);
      av_free(out);
      throw std::bad_alloc();
    }
    // The old array may have moved, so the new pointer is stored before the entry is added and the
    // count raised.
    oc->chapters = grown;
    oc->chapters[oc->nb_chapters++] = out;
  }
}

bool SetUpHardwareFrames(const AVCodec* codec, AVCodecContext* ctx, AVBufferRef** framesOut,
                         AVPixelFormat* inputFormat, std::string* error) {
  // Takes the encoder's first configuration that accepts a frames context; the search ends with
  // null when the list runs out.
  const AVCodecHWConfig* config = nullptr;
  for (int i = 0; const AVCodecHWConfig* c = avcodec_get_hw_config(codec, i); ++i) {
    if (c->methods & AV_CODEC_HW_CONFIG_METHOD_HW_FRAMES_CTX) {
      config = c;
      break;
    }
  }
  const std::string fallback = "; try " + SoftwareSuggestion(codec->id);
  if (!config) {
    *error = std::string("cannot feed the ") + codec->name + " encoder" + fallback;
    return false;
  }
  AVBufferRef* device = nullptr;
  int r = av_hwdevice_ctx_create(&device, config->device_type, nullptr, nullptr, 0);
  if (r < 0) {
    // This `device` is a text that hides the buffer reference of the same name, for the message
    // only.
    std::string device = av_hwdevice_get_type_name(config->device_type);
    for (char& ch : device) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    *error = std::string("cannot open the ") + codec->name + " encoder: this machine has no " + device +
             " device" + fallback;
    return false;
  }
  AVBufferRef* frames = av_hwframe_ctx_alloc(device);
  // The frames context holds its own reference to the device, so ours goes at once, before the
  // null check, and no later exit has to release it.
  av_buffer_unref(&device);
  if (!frames) throw std::bad_alloc();
  auto* fc = reinterpret_cast<AVHWFramesContext*>(frames->data);
  // `format` is the device's surface type, and `sw_format` the layout of the samples inside it,
  // which is also what the caller is told to supply. Both, with the sizes, must be set before
  // av_hwframe_ctx_init.
  fc->format = config->pix_fmt;
  fc->sw_format = AV_PIX_FMT_NV12;
  fc->width = ctx->width;
  fc->height = ctx->height;
  fc->initial_pool_size = 16;
  r = av_hwframe_ctx_init(frames);
  if (r < 0) {
    av_buffer_unref(&frames);
    *error = std::string("cannot open the ") + codec->name + " encoder: " + AvError(r) + fallback;
    return false;
  }
  ctx->pix_fmt = config->pix_fmt;
  // The encoder gets a reference of its own; the one handed out in `*framesOut` belongs to the
  // caller, who must release it.
  ctx->hw_frames_ctx = av_buffer_ref(frames);
  *framesOut = frames;
  *inputFormat = AV_PIX_FMT_NV12;
  return true;
}

// ---- Audio -------------------------------------------------------------------------

AVSampleFormat ChooseSampleFormat(const AVCodec* codec) {
  // Without a list the encoder states no limits, and the sound's own 16-bit interleaved form is
  // used.
  if (!codec->sample_fmts) return AV_SAMPLE_FMT_S16;
  // The sound is 16-bit: no wider format than the encoder needs.
  for (AVSampleFormat want : {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S16P}) {
    for (const AVSampleFormat* p = codec->sample_fmts; *p != AV_SAMPLE_FMT_NONE; ++p)
      if (*p == want) return want;
  }
  // Neither 16-bit form is offered, so the encoder's first one is taken, such as planar float for
  // FFmpeg's own AAC encoder.
  return codec->sample_fmts[0];
}

int ChooseSampleRate(const AVCodec* codec, int rate) {
  if (!codec->supported_samplerates) return rate;
  // An exact match wins, then the lowest rate above, so that no high tones are lost, then the
  // highest there is. With 48000, 24000, 16000, 12000 and 8000 on offer, 22050 becomes 24000 and
  // 96000 becomes 48000.
  int above = 0, best = 0;
  for (const int* p = codec->supported_samplerates; *p; ++p) {
    if (*p == rate) return rate;
    if (*p > rate && (above == 0 || *p < above)) above = *p;
    best = std::max(best, *p);
  }
  return above ? above : best;
}

std::string DescribeLayout(const AVChannelLayout& l) {
  // Longer descriptions are cut to fit the buffer and stay terminated.
  char buf[128] = {};
  av_channel_layout_describe(&l, buf, sizeof buf);
  return buf;
}

void ChooseLayout(const AVCodec* codec, const AVChannelLayout& in, AVChannelLayout* out,
                  std::vector<std::string>* notes) {
  if (!codec->ch_layouts) {
    // The copy first releases what `*out` held, so the caller must pass an initialised layout, a
    // zeroed one at least.
    av_channel_layout_copy(out, &in);
    return;
  }
  const AVChannelLayout* same = nullptr;
  const AVChannelLayout* widest = nullptr;
  // The list ends with an entry of zero channels.
  for (const AVChannelLayout* p = codec->ch_layouts; p->nb_channels; ++p) {
    if (av_channel_layout_compare(p, &in) == 0) {
      av_channel_layout_copy(out, p);
      return;
    }
    if (!same && p->nb_channels == in.nb_channels) same = p;
    if (p->nb_channels <= in.nb_channels && (!widest || p->nb_channels > widest->nb_channels)) widest = p;
  }
  // Same channel count first, then the widest layout that does not exceed the input, then the
  // encoder's first. 5.1 sound for an encoder with mono and stereo becomes stereo; mono for one
  // with stereo alone takes that first entry.
  const AVChannelLayout* pick = same ? same : widest ? widest : codec->ch_layouts;
  av_channel_layout_copy(out, pick);
  // A different arrangement of the same number of channels passes without a note.
  if (pick->nb_channels != in.nb_channels) {
    notes->push_back(std::string("the ") + codec->name + " encoder cannot store " + DescribeLayout(in) +
                     " sound; it is mixed to " + DescribeLayout(*pick));
  }
}

}  // namespace dravik::render
