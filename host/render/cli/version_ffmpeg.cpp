/*
 * Reports the FFmpeg release and its libraries, setting the version from the headers at build time
 * against the one the loaded library gives at run time.
 */
#include "cli/versions.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace dravik::render {

namespace {
// Unpacks FFmpeg's packed version, with major above bit 16 and minor and micro in a byte each:
// 0x3B2564 becomes "59.37.100".
std::string Dotted(unsigned v) {
  return std::to_string(AV_VERSION_MAJOR(v)) + "." + std::to_string(AV_VERSION_MINOR(v)) + "." +
         std::to_string(AV_VERSION_MICRO(v));
}
}  // namespace

std::string MediaLibraryVersions() {
  const struct {
    const char* name;
    unsigned built, running;
  } libs[] = {
      {"libavutil", LIBAVUTIL_VERSION_INT, avutil_version()},
      {"libavcodec", LIBAVCODEC_VERSION_INT, avcodec_version()},
      {"libavformat", LIBAVFORMAT_VERSION_INT, avformat_version()},
      {"libavfilter", LIBAVFILTER_VERSION_INT, avfilter_version()},
      {"libswscale", LIBSWSCALE_VERSION_INT, swscale_version()},
      {"libswresample", LIBSWRESAMPLE_VERSION_INT, swresample_version()},
  };
  std::string out = "FFmpeg " + std::string(av_version_info()) + "\n";
  for (const auto& l : libs) {
    out += std::string("  ") + l.name + " " + Dotted(l.running);
    // The two can differ when a shared library was replaced after the build.
    if (l.built != l.running) out += " (built with " + Dotted(l.built) + ")";
    out += "\n";
  }
  return out;
}

}  // namespace dravik::render
