// The media files this host reads and writes itself, byte for byte: 24-bit
// BMP pictures as the common encoders write them, and 16-bit PCM WAV.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/media_frames.h"

namespace dravik::render {

// Sizes are worked out in 64 bits and checked against the fields that hold
// them, the same on 32- and 64-bit builds: a header a file cannot mean is
// refused, never wrapped.

// A full BMP file: the 14-byte file header, a 40-byte information header,
// 24-bit rows bottom-up, each padded with zeros to 4 bytes. False with
// `error` for a picture whose file would pass the format's 4 GB.
bool BmpFileBytes(const BgrImage& image, std::vector<std::uint8_t>* out, std::string* error);
// Reads an uncompressed 24- or 32-bit BMP (rows either way up) into the
// host's layout; false with `error` naming `path` for anything else.
bool ParseBmp(const std::vector<std::uint8_t>& bytes, const std::string& path, BgrImage* image,
              std::string* error);

// The most channels of 16-bit sound a WAV header holds: its block align
// (2 bytes a channel) is a 16-bit field.
constexpr int kMaxWavChannels = 32767;

// A WAV file of 16-bit PCM samples. False with `error` when the format or
// the length cannot stand in a WAV header (more than kMaxWavChannels
// channels, a byte rate past 32 bits, more than 4 GB of samples).
bool WavFileBytes(const std::vector<std::int16_t>& samples, AudioFormat format,
                  std::vector<std::uint8_t>* out, std::string* error);
// Reads the samples of a 16-bit PCM WAV file (plain or extensible format)
// of 1 to kMaxWavChannels channels at a rate of 1 Hz or more.
bool ParseWav(const std::vector<std::uint8_t>& bytes, const std::string& path,
              std::vector<std::int16_t>* samples, AudioFormat* format, std::string* error);

// The extension of a file name, in lower case ("" for none).
std::string FileExtension(const std::string& name);

bool ReadFileBytes(const std::string& path, std::vector<std::uint8_t>* bytes, std::string* error);
bool WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* error);

}  // namespace dravik::render
