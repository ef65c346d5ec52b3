// Internal: the FFmpeg pieces the clip reader, the clip writer and the still
// files share.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <memory>
#include <string>

#include "media_frames.h"

namespace dravik::render {

// An owned AVPacket.
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
PacketPtr AllocPacket();

bool IsYuv(AVPixelFormat f);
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

// Opens a file and reads its stream information; null with `error` set.
AVFormatContext* OpenInput(const std::string& path, std::string* error);

}  // namespace dravik::render
