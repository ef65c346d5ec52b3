// The media files this host reads and writes itself, byte for byte: 24-bit
// BMP pictures as the common encoders write them, and 16-bit PCM WAV.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/media_frames.h"

namespace dravik::render {

// A full BMP file: the 14-byte file header, a 40-byte information header,
// 24-bit rows bottom-up, each padded with zeros to 4 bytes.
std::vector<std::uint8_t> BmpFileBytes(const BgrImage& image);
// Reads an uncompressed 24- or 32-bit BMP (rows either way up) into the
// host's layout; false with `error` naming `path` for anything else.
bool ParseBmp(const std::vector<std::uint8_t>& bytes, const std::string& path, BgrImage* image,
              std::string* error);

// A WAV file of 16-bit PCM samples.
std::vector<std::uint8_t> WavFileBytes(const std::vector<std::int16_t>& samples, AudioFormat format);
// Reads the samples of a 16-bit PCM WAV file (plain or extensible format).
bool ParseWav(const std::vector<std::uint8_t>& bytes, const std::string& path,
              std::vector<std::int16_t>* samples, AudioFormat* format, std::string* error);

// The extension of a file name, in lower case ("" for none).
std::string FileExtension(const std::string& name);

bool ReadFileBytes(const std::string& path, std::vector<std::uint8_t>* bytes, std::string* error);
bool WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* error);

}  // namespace dravik::render
