// What --version tells besides the host's own version: the media libraries
// this build reads and writes video with.
#pragma once

#include <string>

namespace dravik::render {

// One line per library, "libavcodec 59.37.100", compiled-in and running
// versions both when they differ; one line saying there are none in a
// build without FFmpeg.
std::string MediaLibraryVersions();

}  // namespace dravik::render
