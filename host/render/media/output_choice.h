// What a render's output is made of: the container the output's name or
// --format gives, the encoders, their quality options, the pixel and sample
// formats and the channel layout. Each choice that cannot be made says why
// in one line a user can act on.
#pragma once

#include <string>
#include <vector>

#include "media/media_ffmpeg.h"
#include "media/output_options.h"

namespace dravik::render {

// A codec as users name it: "H.264", "FFV1", "16-bit PCM".
std::string CodecWords(AVCodecID id);

// How the output's container is named to the user: by the extension typed,
// or by the format's name when it came from --format.
struct Container {
  const AVOutputFormat* format = nullptr;
  std::string ext;  // "" when named by --format or streamed
  bool toStdout = false;

  // "an .mp4 file", "the matroska format".
  std::string Words() const;
  // Containers that can hold `id` (and `also`), as the user would name them:
  // "; use .mkv or .nut", or "" when none can.
  std::string Alternatives(AVCodecID id, AVCodecID also = AV_CODEC_ID_NONE) const;
  // 1: it can; 0: it cannot; below 0: the format does not say.
  int Holds(AVCodecID id) const { return avformat_query_codec(format, id, FF_COMPLIANCE_NORMAL); }
  // "an .mp4 file cannot hold FFV1 video; use .mkv, .nut or .avi".
  std::string CannotHold(AVCodecID id, const char* kind) const;
};;

// The MP4 and QuickTime formats, whose index goes at the front or in fragments.
bool IsMovFamily(const char* name);

// The container that --format or the output's extension names (standard
// output: a streamable one); false with a line saying what to name instead.
bool ResolveContainer(const std::string& path, const std::string& nameForFormat,
                      const OutputOptions& options, Container* c, std::string* error);

// Encoders that need a device, which a machine may lack.
bool IsHardwareEncoder(const AVCodec* c);

// Codecs that only store pictures and sound exactly (FFV1, FLAC, PCM).
bool LosslessOnly(AVCodecID id);

// "a software encoder such as libx264", for a hardware encoder that failed.
std::string SoftwareSuggestion(AVCodecID id);

// The encoder --vcodec or --codec names, else the container's usual one;
// false with a line when the container cannot hold it.
bool ChooseVideoEncoder(const Container& c, const OutputOptions& o, const AVCodec** out,
                        std::string* error);

// Likewise for --acodec; `out` stays null when there is no sound to write.
bool ChooseAudioEncoder(const Container& c, const OutputOptions& o, const AVCodec* video,
                        bool withAudio, const AVCodec** out, std::string* error);

// Sets --preset, --crf and --bitrate on a video encoder that is not yet
// open; false with a line naming the option and what the encoder takes.
bool ApplyQuality(const AVCodec* codec, AVCodecContext* ctx, const OutputOptions& o, std::string* error);

// The encoder's best format for pictures that start as 8-bit BGR: 4:2:0
// for lossy encoders (what players expect), full chroma for odd sizes
// (4:2:0 needs even ones), RGB for lossless encoders. AV_PIX_FMT_NONE when
// the encoder takes hardware frames only.
AVPixelFormat ChoosePixelFormat(const AVPixelFormat* supported, bool lossless, bool even);

// The clip's own chroma layout (4:4:4, 4:2:2, 4:2:0, ...) in 8 bits, where
// it is YUV and the encoder takes that layout: `chosen` becomes it. When
// the encoder cannot, `chosen` stays and a note says what changed.
void KeepChromaLayout(const AVCodec* codec, AVPixelFormat source, bool lossless, bool even,
                      AVPixelFormat* chosen, std::vector<std::string>* notes);

// --pix-fmt NAME: the format by FFmpeg's name, when the encoder takes it
// and the converter can write it; false with `error` set otherwise.
bool PixelFormatByName(const AVCodec* codec, const std::string& name, bool even,
                       AVPixelFormat* format, std::string* error);

// The container's tags and chapters and the streams' tags, as given.
void WriteMetadata(const ClipMetadata& metadata, AVFormatContext* oc, AVStream* video,
                   AVStream* audio);

// Hardware encoders (VAAPI) that take frames in the device's memory: a
// device and a pool of frames that software pictures are uploaded into.
bool SetUpHardwareFrames(const AVCodec* codec, AVCodecContext* ctx, AVBufferRef** framesOut,
                         AVPixelFormat* inputFormat, std::string* error);

// The sound is 16-bit: the encoder's 16-bit format when it has one.
AVSampleFormat ChooseSampleFormat(const AVCodec* codec);

// The rate itself when the encoder takes it, else the next one above.
int ChooseSampleRate(const AVCodec* codec, int rate);

// "5.1", "stereo".
std::string DescribeLayout(const AVChannelLayout& l);

// The layout given when the encoder takes it, else one of as many
// channels, else the widest it takes (a mix-down, noted).
void ChooseLayout(const AVCodec* codec, const AVChannelLayout& in, AVChannelLayout* out,
                  std::vector<std::string>* notes);

}  // namespace dravik::render
