// Files read and written whole: still pictures (BMP, PNG) and WAV blocks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/media_frames.h"
#include "placement/memory_budget.h"
#include "placement/fit.h"

namespace dravik::render {

// A frame a picture is brought into: its size and pixel aspect, and how a
// picture of another shape fills it.
struct ImageFrame {
  int width = 0;
  int height = 0;
  Rational sar{1, 1};
  FitMode fit = FitMode::Pad;
};
// Still images: BMP or PNG (any format FFmpeg decodes on input), at their
// own size, or brought into `into`. `warning` (when given) receives a line
// when the picture loses alpha or depth, else "".
bool ReadImage(const std::string& path, BgrImage* image, std::string* error,
               const ImageFrame* into = nullptr, std::string* warning = nullptr);
// What decoding the picture will hold, from the size it declares, found
// without decoding it; false with `error` set when it cannot be read.
bool SurveyImage(const std::string& path, ClipDemand* demand, std::string* error);
// True when `name`'s extension is a picture this build writes; checked
// before any work, so a wrong name costs no decoding.
bool CanWriteImage(const std::string& name, std::string* error);
// Writes a full 24-bit BMP or PNG, chosen by the name's extension, to `path`.
bool WriteImage(const std::string& path, const std::string& nameForFormat, const BgrImage& image,
                std::string* error);

// 16-bit PCM WAV blocks.
bool ReadWav(const std::string& path, std::vector<std::int16_t>* samples, AudioFormat* format,
             std::string* error);
bool WriteWav(const std::string& path, const std::vector<std::int16_t>& samples,
              AudioFormat format, std::string* error);

}  // namespace dravik::render
