// What a user asks of a render's output: encoders, quality, container.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "placement/timeline.h"

namespace dravik::render {

// Tags as a container holds them: key and value.
using Tags = std::vector<std::pair<std::string, std::string>>;

struct Chapter {
  double start = 0, end = 0;  // seconds from the clip's first picture
  Tags tags;                  // its title, mostly
};

// What a clip says about itself beyond its pictures and sound: the
// container's tags (title, creation time, ...), its chapters, and the
// tags of the picture and sound streams that are kept (language, title).
struct ClipMetadata {
  Tags global;
  std::vector<Chapter> chapters;
  Tags video, audio;
};

struct OutputOptions {
  std::string codec;         // short form of the video encoder: "h264" or "ffv1"
  std::string vcodec;        // a video encoder by name ("": the container's usual one)
  std::string acodec;        // an audio encoder by name ("": the container's usual one)
  std::string preset;        // "": the encoder's own (veryfast for libx264)
  int crf = -1;              // -1: the encoder's default quality
  std::int64_t bitrate = 0;  // video, bits a second; 0: the encoder's default
  std::string format;        // a libavformat container name ("": from the output's name)
  Rational pixelAspect{1, 1};  // written so that players show the frame's shape
  std::string pixelFormat;   // a pixel format by FFmpeg's name ("": chosen, see below)
  // The pixel format of the clip the output is made from (an AVPixelFormat,
  // -1 for none): its chroma layout is kept where the encoder takes it.
  int sourcePixelFormat = -1;
  ClipMetadata metadata;     // written into the output
  std::string soundFrom;       // the clip the sound's format comes from, for messages ("": none named)
  int maxEncoderThreads = 0;   // 0: as many as the encoder picks (the memory budget may bound it)
};

// The container written to standard output when no format is named.
inline constexpr const char* kStreamFormat = "matroska";

// "8M", "2500k", "800000" in bits a second; false for anything else.
bool ParseBitRate(const std::string& text, std::int64_t* bitsPerSecond);

}  // namespace dravik::render
