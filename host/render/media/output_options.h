// What a user asks of a render's output: encoders, quality, container.
#pragma once

#include <cstdint>
#include <string>

#include "placement/timeline.h"

namespace dravik::render {

struct OutputOptions {
  std::string codec;         // short form of the video encoder: "h264" or "ffv1"
  std::string vcodec;        // a video encoder by name ("": the container's usual one)
  std::string acodec;        // an audio encoder by name ("": the container's usual one)
  std::string preset;        // "": the encoder's own (veryfast for libx264)
  int crf = -1;              // -1: the encoder's default quality
  std::int64_t bitrate = 0;  // video, bits a second; 0: the encoder's default
  std::string format;        // a libavformat container name ("": from the output's name)
  Rational pixelAspect{1, 1};  // written so that players show the frame's shape
};

// The container written to standard output when no format is named.
inline constexpr const char* kStreamFormat = "matroska";

// "8M", "2500k", "800000" in bits a second; false for anything else.
bool ParseBitRate(const std::string& text, std::int64_t* bitsPerSecond);

}  // namespace dravik::render
