// Internal: the FFmpeg pieces the clip reader, the clip writer and the still
// files share.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <memory>
#include <string>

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

// Opens a file and reads its stream information; null with `error` set.
AVFormatContext* OpenInput(const std::string& path, std::string* error);

}  // namespace dravik::render
