/*
 * Supplies the --version text for a build without FFmpeg.
 */
#include "cli/versions.h"

namespace dravik::render {

std::string MediaLibraryVersions() {
  return "FFmpeg: none in this build (pictures are BMP, sound is WAV)\n";
}

}  // namespace dravik::render
