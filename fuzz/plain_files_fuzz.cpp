// The host's own BMP and WAV readers and writers on any bytes, each input
// read both as a WAV and as a BMP file. What reads has a format a WAV or BMP
// header can hold and no more samples or pixels than the input's bytes;
// written again and read back it gives the same samples and format, the same
// picture. What is refused names the file. No offset or size wraps (UBSan)
// and nothing is read outside the input (ASan).
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "media/plain_files.h"
#include "parser_check.h"

namespace dravik::fuzz {

namespace {

using render::AudioFormat;
using render::BgrImage;

void CheckWav(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::int16_t> samples;
  AudioFormat format;
  std::string error;
  if (!render::ParseWav(bytes, "in.wav", &samples, &format, &error)) {
    Require(error.rfind("in.wav ", 0) == 0, "a WAV refusal without the file's name", error);
    return;
  }
  Require(format.channels >= 1 && format.channels <= render::kMaxWavChannels, "a WAV of no storable channel count");
  Require(format.sampleRate >= 1, "a WAV without a sample rate");
  Require(2 * static_cast<std::uint64_t>(samples.size()) <= bytes.size(), "more samples than the file's bytes");
  std::vector<std::uint8_t> file;
  if (!render::WavFileBytes(samples, format, &file, &error)) {
    // A header may declare a byte rate past 32 bits; nothing else fails.
    Require(2 * static_cast<std::uint64_t>(format.sampleRate) * static_cast<std::uint64_t>(format.channels) >
                0xFFFFFFFFu,
            "a WAV read that cannot be written", error);
    return;
  }
  std::vector<std::int16_t> back;
  AudioFormat backFormat;
  Require(render::ParseWav(file, "out.wav", &back, &backFormat, &error), "a written WAV that does not read", error);
  Require(back == samples, "a WAV's samples changed through writing");
  Require(backFormat.channels == format.channels && backFormat.sampleRate == format.sampleRate,
          "a WAV's format changed through writing");
}

void CheckBmp(const std::vector<std::uint8_t>& bytes) {
  BgrImage image;
  std::string error;
  if (!render::ParseBmp(bytes, "in.bmp", &image, &error)) {
    Require(error.rfind("in.bmp: ", 0) == 0, "a BMP refusal without the file's name", error);
    return;
  }
  const std::uint64_t pixels = static_cast<std::uint64_t>(image.width) * static_cast<std::uint64_t>(image.height);
  Require(image.width > 0 && image.height > 0, "a BMP of no size");
  Require(image.bytes.size() == 3 * pixels, "a BMP's bytes do not match its size");
  Require(3 * pixels <= bytes.size(), "more pixels than the file's bytes");
  // Rows of 3 bytes a pixel never need more room than the rows read.
  std::vector<std::uint8_t> file;
  Require(render::BmpFileBytes(image, &file, &error), "a BMP read that cannot be written", error);
  BgrImage back;
  Require(render::ParseBmp(file, "out.bmp", &back, &error), "a written BMP that does not read", error);
  Require(back.width == image.width && back.height == image.height && back.bytes == image.bytes,
          "a BMP's picture changed through writing");
}

}  // namespace

int RunOne(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  CheckWav(bytes);
  CheckBmp(bytes);
  return 0;
}

}  // namespace dravik::fuzz
