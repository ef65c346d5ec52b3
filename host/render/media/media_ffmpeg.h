// Internal: the FFmpeg pieces the clip reader, the clip writer, the frame
// converter and the still files share.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/pixdesc.h>
}

#include <memory>
#include <string>

#include "media/media_frames.h"

struct SwsContext;

namespace dravik::render {

// An owned AVPacket.
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
PacketPtr AllocPacket();

bool IsYuv(AVPixelFormat f);
// The deprecated J formats carry full range in the format itself: the plain
// format, with `fullRange` set for a J one.
AVPixelFormat PlainFormat(AVPixelFormat f, bool* fullRange);
// Coefficients of a YUV source (swscale's SWS_CS_*): its tag, or what
// players assume untagged.
int SourceColorspace(const AVFrame* f);

// The channel layout of an audio format: its mask, or the usual layout for
// its channel count.
inline AVChannelLayout ChannelLayoutOf(const AudioFormat& f) {
  AVChannelLayout l{};
  if (f.layout != 0 && av_channel_layout_from_mask(&l, f.layout) == 0 && l.nb_channels == f.channels)
    return l;
  av_channel_layout_default(&l, f.channels);
  return l;
}

// ---- Planes, shared by the turner and the converter

const AVPixFmtDescriptor* FormatDescriptor(int format);
// True when every plane is an array of whole pixels of one size, so that it
// can be cut and mirrored (and, with `transposed`, turned) by moving them.
bool ByElement(const AVPixFmtDescriptor* d, bool transposed);
// Bytes per element of each plane (of a format that ByElement takes).
void ElementSizes(const AVPixFmtDescriptor* d, int size[4]);
inline bool IsChromaPlane(int p) { return p == 1 || p == 2; }
// Each plane's pointer to pixel (x, y); x and y are multiples of the
// chroma subsampling.
void PlanesAt(const AVPixFmtDescriptor* d, std::uint8_t* const data[4], const int linesize[4],
              int x, int y, std::uint8_t* out[4]);
// The coefficients a YUV frame is read with, made explicit: the guess for
// an untagged frame goes by its height, which turning or cutting changes.
AVColorSpace CodedSpace(const AVFrame* f);
// `src` at its own size in 16-bit 4:4:4 (alpha kept), coded as it was, for
// formats whose planes cannot be cut or turned by whole pixels.
bool Widen(SwsContext** ctx, const AVFrame* src, FramePtr* out, std::string* error);

// Opens a file and reads its stream information; null with `error` set.
AVFormatContext* OpenInput(const std::string& path, std::string* error);

}  // namespace dravik::render
