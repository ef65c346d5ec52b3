/*
 * Turns FFmpeg error codes into messages for the user, and supplies owned frames and the silencing
 * of FFmpeg's log. MediaError picks its words by error code and by whether the file was being read
 * or written, and falls back on AvError's text for codes it has no words for. Running out of
 * memory for a frame throws instead of returning null.
 */
#include "media/media_frames.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include <cerrno>
#include <cstdio>
#include <new>

namespace dravik::render {

std::string AvError(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

std::string MediaError(const std::string& path, int code, double atSeconds, bool writing) {
  std::string at;
  if (atSeconds >= 0) {
    // Cut off to tenths, not rounded: 3725.45 s becomes 37254 tenths and reads 01:02:05.4.
    const long long tenths = static_cast<long long>(atSeconds * 10);
    char buf[48];
    std::snprintf(buf, sizeof buf, " (at %02lld:%02lld:%02lld.%lld)", tenths / 36000,
                  tenths / 600 % 60, tenths / 10 % 60, tenths % 10);
    at = buf;
  }
  // Writing is settled first because the same codes need other words there: a missing file when
  // reading is a missing folder when writing. Both switches return in each branch.
  if (writing) {
    switch (code) {
      case AVERROR(ENOSPC): return "cannot write " + path + ": the disk is full" + at;
      case AVERROR(EACCES):
      case AVERROR(EPERM): return "cannot write " + path + ": permission denied" + at;
      case AVERROR(ENOENT): return "cannot write " + path + ": its folder does not exist";
      case AVERROR(EISDIR): return "cannot write " + path + ": it is a folder";
      default: return "cannot write " + path + ": " + AvError(code) + at;
    }
  }
  switch (code) {
    case AVERROR(ENOENT): return path + " does not exist";
    case AVERROR(EACCES):
    case AVERROR(EPERM): return "cannot read " + path + ": permission denied";
    case AVERROR(EISDIR): return path + " is a folder, not a clip";
    case AVERROR_INVALIDDATA:
      // Without a time the file may not be media at all, so the message allows for that too.
      return atSeconds >= 0 ? path + " is damaged" + at
                            : path + " is damaged or is not a video or picture FFmpeg can read";
    case AVERROR_PATCHWELCOME:
    case AVERROR_BUG:
    case AVERROR_BUG2:
      return path + " is damaged or uses a feature this FFmpeg cannot decode" + at;
    case AVERROR_DECODER_NOT_FOUND:
    case AVERROR_DEMUXER_NOT_FOUND:
      return path + " uses a format this FFmpeg cannot read";
    case AVERROR_EOF: return path + " ends early" + at;
    case AVERROR(EIO): return "cannot read " + path + ": the disk or device failed" + at;
    default: return "cannot read " + path + ": " + AvError(code) + at;
  }
}

void FrameDeleter::operator()(AVFrame* f) const { av_frame_free(&f); }
FramePtr AllocFrame() {
  AVFrame* f = av_frame_alloc();
  if (!f) throw std::bad_alloc();
  return FramePtr(f);
}

// The static's initialiser runs once, even when several threads call at the same moment, so later
// calls leave the log level alone.
void QuietLibraryLog() {
  // Problems reach the user as one line of ours; FFmpeg's own chatter
  // (font choice, stream details, its view of a damaged file) would bury it.
  static const bool once = (av_log_set_level(AV_LOG_QUIET), true);
  (void)once;
}

}  // namespace dravik::render
