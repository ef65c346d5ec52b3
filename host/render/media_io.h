// Clip input and output through FFmpeg's libraries: any container and codec
// FFmpeg reads (still images too) brought to one frame rate, one size and
// one audio format; H.264 + AAC in MP4, or FFV1 + PCM in Matroska, out.
#pragma once

#include "clip_reader.h"
#include "clip_writer.h"
#include "media_frames.h"
#include "still_files.h"
