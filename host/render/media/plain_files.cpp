#include "media/plain_files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>

namespace dravik::render {

namespace {

class Writer {
 public:
  explicit Writer(std::vector<std::uint8_t>* out) : m_out(out) {}
  void U16(std::uint32_t v) {
    m_out->push_back(static_cast<std::uint8_t>(v));
    m_out->push_back(static_cast<std::uint8_t>(v >> 8));
  }
  void U32(std::uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  void Tag(const char* t) {
    for (int i = 0; i < 4; ++i) m_out->push_back(static_cast<std::uint8_t>(t[i]));
  }

 private:
  std::vector<std::uint8_t>* m_out;
};

std::uint32_t U16At(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t U32At(const std::vector<std::uint8_t>& b, std::size_t at) {
  return U16At(b, at) | (U16At(b, at + 2) << 16);
}

}  // namespace

std::vector<std::uint8_t> BmpFileBytes(const BgrImage& image) {
  const std::size_t row = 3 * static_cast<std::size_t>(image.width);
  const std::size_t stride = (row + 3) & ~static_cast<std::size_t>(3);
  const auto imageBytes = static_cast<std::uint32_t>(stride * image.height);
  std::vector<std::uint8_t> out;
  out.reserve(54 + imageBytes);
  Writer w(&out);
  out.push_back('B');
  out.push_back('M');
  w.U32(54 + imageBytes);
  w.U32(0);
  w.U32(54);
  w.U32(40);
  w.U32(static_cast<std::uint32_t>(image.width));
  w.U32(static_cast<std::uint32_t>(image.height));
  w.U16(1);
  w.U16(24);
  w.U32(0);  // uncompressed
  w.U32(imageBytes);
  for (int i = 0; i < 4; ++i) w.U32(0);  // no resolution, no palette
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* src = image.bytes.data() + row * y;
    out.insert(out.end(), src, src + row);
    out.insert(out.end(), stride - row, 0);
  }
  return out;
}

bool ParseBmp(const std::vector<std::uint8_t>& b, const std::string& path, BgrImage* image,
              std::string* error) {
  auto fail = [&](const std::string& why) {
    *error = path + ": " + why;
    return false;
  };
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return fail("not a BMP picture");
  const std::uint32_t offset = U32At(b, 10), header = U32At(b, 14);
  if (header < 40) return fail("a BMP header this build cannot read");
  const auto width = static_cast<std::int32_t>(U32At(b, 18));
  const auto height = static_cast<std::int32_t>(U32At(b, 22));
  const std::uint32_t bits = U16At(b, 28), compression = U32At(b, 30);
  if ((bits != 24 && bits != 32) || compression != 0)
    return fail("only uncompressed 24- and 32-bit BMP pictures are read without FFmpeg");
  if (width <= 0 || height == 0 || height == INT32_MIN || width > 1 << 16 || std::abs(height) > 1 << 16)
    return fail("a BMP picture of no usable size");
  const int rows = std::abs(height);
  const std::size_t bytesPerPixel = bits / 8;
  const std::size_t stride = (bytesPerPixel * width + 3) & ~static_cast<std::size_t>(3);
  if (offset > b.size() || (b.size() - offset) / stride < static_cast<std::size_t>(rows))
    return fail("the BMP picture is cut short");
  image->width = width;
  image->height = rows;
  image->bytes.assign(3 * static_cast<std::size_t>(width) * rows, 0);
  for (int y = 0; y < rows; ++y) {
    // The host's rows run bottom-up, as a BMP's do unless its height is negative.
    const int from = height > 0 ? y : rows - 1 - y;
    const std::uint8_t* src = b.data() + offset + stride * from;
    std::uint8_t* dst = image->Pixel(0, y);
    for (int x = 0; x < width; ++x) std::memcpy(dst + 3 * x, src + bytesPerPixel * x, 3);
  }
  return true;
}

std::vector<std::uint8_t> WavFileBytes(const std::vector<std::int16_t>& samples, AudioFormat format) {
  std::vector<std::uint8_t> out;
  Writer w(&out);
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  w.Tag("RIFF");
  w.U32(36 + dataBytes);
  w.Tag("WAVE");
  w.Tag("fmt ");
  w.U32(16);
  w.U16(1);  // PCM
  w.U16(static_cast<std::uint16_t>(format.channels));
  w.U32(static_cast<std::uint32_t>(format.sampleRate));
  w.U32(static_cast<std::uint32_t>(format.sampleRate * format.channels * 2));
  w.U16(static_cast<std::uint16_t>(format.channels * 2));
  w.U16(16);
  w.Tag("data");
  w.U32(dataBytes);
  for (std::int16_t s : samples) w.U16(static_cast<std::uint16_t>(s));
  return out;
}

bool ParseWav(const std::vector<std::uint8_t>& b, const std::string& path,
              std::vector<std::int16_t>* samples, AudioFormat* format, std::string* error) {
  const std::string notPcm = path + " is no 16-bit PCM WAV file";
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
    *error = notPcm;
    return false;
  }
  bool haveFormat = false;
  samples->clear();
  for (std::size_t at = 12; at + 8 <= b.size();) {
    const std::uint32_t size = U32At(b, at + 4);
    const std::size_t body = at + 8;
    const std::size_t available = std::min<std::size_t>(size, b.size() - body);
    if (std::memcmp(b.data() + at, "fmt ", 4) == 0 && available >= 16) {
      std::uint32_t tag = U16At(b, body);
      // The extensible format names PCM by the first word of its subtype.
      if (tag == 0xFFFE && available >= 26) tag = U16At(b, body + 24);
      if (tag != 1 || U16At(b, body + 14) != 16 || U16At(b, body + 2) == 0) break;
      format->channels = static_cast<int>(U16At(b, body + 2));
      format->sampleRate = static_cast<int>(U32At(b, body + 4));
      haveFormat = true;
    } else if (std::memcmp(b.data() + at, "data", 4) == 0 && haveFormat) {
      for (std::size_t i = 0; i + 1 < available; i += 2)
        samples->push_back(static_cast<std::int16_t>(U16At(b, body + i)));
      return true;
    }
    at = body + size + (size & 1);
  }
  *error = notPcm;
  return false;
}

std::string FileExtension(const std::string& name) {
  const auto dot = name.find_last_of('.');
  const auto slash = name.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string e = name.substr(dot + 1);
  for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e;
}

bool ReadFileBytes(const std::string& path, std::vector<std::uint8_t>* bytes, std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  bytes->clear();
  std::uint8_t block[65536];
  std::size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) bytes->insert(bytes->end(), block, block + n);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) *error = "cannot read " + path;
  return !failed;
}

bool WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) *error = "cannot write " + path;
  return written && closed;
}

}  // namespace dravik::render
