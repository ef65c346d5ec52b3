// Clip input and output through FFmpeg's libraries: any container and codec
// FFmpeg reads (still images too) brought to one frame rate, one size and
// one audio format; any encoder FFmpeg has, in any container it writes, out.
#pragma once

#include "media/clip_reader.h"
#include "media/clip_writer.h"
#include "media/frame_converter.h"
#include "media/frame_turner.h"
#include "media/media_frames.h"
#include "media/still_files.h"
