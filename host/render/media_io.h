// Clip input and output through FFmpeg's libraries: any container and codec
// FFmpeg reads (still images too) brought to one frame rate, one size and
// one audio format; any encoder FFmpeg has, in any container it writes, out.
#pragma once

#include "clip_reader.h"
#include "clip_writer.h"
#include "frame_turner.h"
#include "media_frames.h"
#include "still_files.h"
