/*
 * Builds and parses uncompressed BMP pictures and 16-bit PCM WAV sound as byte vectors, and moves
 * whole files between memory and disk. The builders work out sizes in 64 bits and refuse what the
 * formats' 32-bit fields cannot hold before they append anything. The parsers check lengths before
 * they read fields at 64-bit offsets, using little-endian helpers that mirror the writer's. A
 * failure returns false with a line in `error`; the sound parser and the file reader may have
 * changed their outputs by then.
 */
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

// Appends little-endian fields to a vector it does not own, which must outlive it.
class Writer {
 public:
  explicit Writer(std::vector<std::uint8_t>* out) : m_out(out) {}
  // Only the low 16 bits are kept: 0x1234 is stored as 34 12.
  void U16(std::uint32_t v) {
    m_out->push_back(static_cast<std::uint8_t>(v));
    m_out->push_back(static_cast<std::uint8_t>(v >> 8));
  }
  void U32(std::uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  // Exactly four characters are taken and no terminator is written, so "fmt " needs its trailing
  // space.
  void Tag(const char* t) {
    for (int i = 0; i < 4; ++i) m_out->push_back(static_cast<std::uint8_t>(t[i]));
  }

 private:
  std::vector<std::uint8_t>* m_out;
};

std::uint32_t U16At(const std::vector<std::uint8_t>& b, std::uint64_t at) {
  const auto i = static_cast<std::size_t>(at);  // callers stay inside the bytes
  return static_cast<std::uint32_t>(b[i] | (b[i + 1] << 8));
}
// All four bytes, up to at + 3, must lie inside the vector.
std::uint32_t U32At(const std::vector<std::uint8_t>& b, std::uint64_t at) {
  return U16At(b, at) | (U16At(b, at + 2) << 16);
}

constexpr std::uint64_t kMax32 = 0xFFFFFFFFu;

}  // namespace

// Rows go out in the order they are held, bottom row first, which is what a positive height in the
// header declares.
bool BmpFileBytes(const BgrImage& image, std::vector<std::uint8_t>* out, std::string* error) {
  const std::uint64_t row = 3 * static_cast<std::uint64_t>(image.width);
  // Rounds each row up to a multiple of four bytes: 5 pixels take 15 bytes, so the stride is 16.
  const std::uint64_t stride = (row + 3) & ~static_cast<std::uint64_t>(3);
  const std::uint64_t imageBytes = stride * static_cast<std::uint64_t>(image.height);
  // A negative size has become a huge unsigned number above, so the sign tests come first and
  // settle it before the sum counts.
  if (image.width <= 0 || image.height <= 0 || 54 + imageBytes > kMax32) {
    *error = "a picture of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
             " does not fit a BMP file";
    return false;
  }
  out->clear();
  out->reserve(static_cast<std::size_t>(54 + imageBytes));
  Writer w(out);
  out->push_back('B');
  out->push_back('M');
  w.U32(static_cast<std::uint32_t>(54 + imageBytes));
  w.U32(0);
  // Where the pixels start: a 14-byte file header plus the 40-byte header that follows.
  w.U32(54);
  w.U32(40);
  w.U32(static_cast<std::uint32_t>(image.width));
  w.U32(static_cast<std::uint32_t>(image.height));
  w.U16(1);
  w.U16(24);
  w.U32(0);  // uncompressed
  w.U32(static_cast<std::uint32_t>(imageBytes));
  for (int i = 0; i < 4; ++i) w.U32(0);  // no resolution, no palette
  const auto rowBytes = static_cast<std::size_t>(row);
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* src = image.bytes.data() + rowBytes * static_cast<std::size_t>(y);
    out->insert(out->end(), src, src + rowBytes);
    // Zero padding, 0 to 3 bytes, that brings the row up to the stride.
    out->insert(out->end(), static_cast<std::size_t>(stride - row), 0);
  }
  return true;
}

bool ParseBmp(const std::vector<std::uint8_t>& b, const std::string& path, BgrImage* image,
              std::string* error) {
  auto fail = [&](const std::string& why) {
    *error = path + ": " + why;
    return false;
  };
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return fail("not a BMP picture");
  const std::uint64_t offset = U32At(b, 10), header = U32At(b, 14);
  // Longer headers pass, because the fields read below sit in the first 40 bytes and the pixels
  // are found through `offset`.
  if (header < 40) return fail("a BMP header this build cannot read");
  const auto width = static_cast<std::int32_t>(U32At(b, 18));
  const auto height = static_cast<std::int32_t>(U32At(b, 22));
  const std::uint32_t bits = U16At(b, 28), compression = U32At(b, 30);
  if ((bits != 24 && bits != 32) || compression != 0)
    return fail("only uncompressed 24- and 32-bit BMP pictures are read without FFmpeg");
  // INT32_MIN is ruled out before std::abs, since its positive counterpart does not fit an int.
  if (width <= 0 || height == 0 || height == INT32_MIN || width > 1 << 16 || std::abs(height) > 1 << 16)
    return fail("a BMP picture of no usable size");
  const int rows = std::abs(height);
  const std::uint64_t bytesPerPixel = bits / 8;
  const std::uint64_t stride = (bytesPerPixel * static_cast<std::uint64_t>(width) + 3) & ~std::uint64_t{3};
  // At most 2^32 + 2^34 bytes: no product here wraps, and what passes lies
  // inside the file, so it fits the address space.
  if (offset + stride * static_cast<std::uint64_t>(rows) > b.size())
    return fail("the BMP picture is cut short");
  // The image is first touched here, so a refused file leaves the caller's picture as it was.
  image->width = width;
  image->height = rows;
  image->bytes.assign(3 * static_cast<std::size_t>(width) * static_cast<std::size_t>(rows), 0);
  // With a height of -4, y = 0 copies file row 3 and y = 3 copies file row 0.
  for (int y = 0; y < rows; ++y) {
    // The host's rows run bottom-up, as a BMP's do unless its height is negative.
    const int from = height > 0 ? y : rows - 1 - y;
    const std::uint8_t* src = b.data() + static_cast<std::size_t>(offset + stride * static_cast<std::uint64_t>(from));
    std::uint8_t* dst = image->Pixel(0, y);
    // Three bytes are copied per pixel, so the fourth byte of a 32-bit pixel is dropped.
    for (int x = 0; x < width; ++x) std::memcpy(dst + 3 * x, src + bytesPerPixel * x, 3);
  }
  return true;
}

bool WavFileBytes(const std::vector<std::int16_t>& samples, AudioFormat format,
                  std::vector<std::uint8_t>* out, std::string* error) {
  const std::uint64_t dataBytes = 2 * static_cast<std::uint64_t>(samples.size());
  // Stereo at 48000 Hz gives 2 * 48000 * 2 = 192000 bytes a second. Negative inputs wrap here but
  // are refused below before the value is used.
  const std::uint64_t byteRate = 2 * static_cast<std::uint64_t>(format.sampleRate) *
                                 static_cast<std::uint64_t>(format.channels);
  if (format.channels < 1 || format.channels > kMaxWavChannels) {
    *error = "a WAV file holds 1 to " + std::to_string(kMaxWavChannels) + " channels of 16-bit sound, not " +
             std::to_string(format.channels);
    return false;
  }
  if (format.sampleRate < 1 || byteRate > kMax32) {
    *error = "a WAV file cannot hold " + std::to_string(format.channels) + " channels at " +
             std::to_string(format.sampleRate) + " Hz";
    return false;
  }
  // The RIFF size leaves out its own first 8 bytes, so the 44-byte header counts as 36.
  if (36 + dataBytes > kMax32) {
    *error = "the sound is longer than a WAV file holds (4 GB)";
    return false;
  }
  out->clear();
  out->reserve(static_cast<std::size_t>(44 + dataBytes));
  Writer w(out);
  w.Tag("RIFF");
  w.U32(static_cast<std::uint32_t>(36 + dataBytes));
  w.Tag("WAVE");
  w.Tag("fmt ");
  w.U32(16);
  w.U16(1);  // PCM
  w.U16(static_cast<std::uint32_t>(format.channels));
  w.U32(static_cast<std::uint32_t>(format.sampleRate));
  w.U32(static_cast<std::uint32_t>(byteRate));
  // Bytes in one sample across all channels: 4 for stereo.
  w.U16(static_cast<std::uint32_t>(format.channels * 2));
  w.U16(16);
  w.Tag("data");
  w.U32(static_cast<std::uint32_t>(dataBytes));
  // The cast keeps the bit pattern, so -2 is stored as FE FF.
  for (std::int16_t s : samples) w.U16(static_cast<std::uint16_t>(s));
  return true;
}

// Walks the chunks in file order, skipping unknown ones. The first "data" chunk after a valid "fmt
// " ends the walk; one that comes earlier is passed over, because its layout is not yet known.
bool ParseWav(const std::vector<std::uint8_t>& b, const std::string& path,
              std::vector<std::int16_t>* samples, AudioFormat* format, std::string* error) {
  auto notPcm = [&] {
    *error = path + " is no 16-bit PCM WAV file";
    return false;
  };
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
    return notPcm();
  bool haveFormat = false;
  samples->clear();
  const std::uint64_t end = b.size();
  // 64-bit offsets: a chunk size near 4 GB steps past the end instead of
  // wrapping back to the start.
  for (std::uint64_t at = 12; at + 8 <= end;) {
    const std::uint64_t size = U32At(b, at + 4);
    const std::uint64_t body = at + 8;
    // The loop's condition keeps `body` within `end`, so the subtraction cannot wrap. A chunk that
    // claims more than the file has is cut to what is there, so a truncated recording still yields
    // its samples.
    const std::uint64_t available = std::min(size, end - body);
    const std::uint8_t* tag = b.data() + static_cast<std::size_t>(at);
    if (std::memcmp(tag, "fmt ", 4) == 0 && available >= 16) {
      std::uint32_t kind = U16At(b, body);
      // The extensible format names PCM by the first word of its subtype.
      if (kind == 0xFFFE && available >= 26) kind = U16At(b, body + 24);
      const std::uint32_t channels = U16At(b, body + 2), rate = U32At(b, body + 4);
      if (kind != 1 || U16At(b, body + 14) != 16 || channels == 0) return notPcm();
      if (channels > static_cast<std::uint32_t>(kMaxWavChannels)) {
        *error = path + " declares " + std::to_string(channels) + " channels; a 16-bit WAV file holds at most " +
                 std::to_string(kMaxWavChannels);
        return false;
      }
      // The rate must fit the signed int it is stored in.
      if (rate == 0 || rate > static_cast<std::uint32_t>(INT32_MAX)) {
        *error = path + " declares a sample rate of " + std::to_string(rate) + " Hz";
        return false;
      }
      format->channels = static_cast<int>(channels);
      format->sampleRate = static_cast<int>(rate);
      haveFormat = true;
    } else if (std::memcmp(tag, "data", 4) == 0 && haveFormat) {
      // An odd last byte is half a sample and is left out; an empty chunk succeeds with no
      // samples.
      const auto count = static_cast<std::size_t>(available / 2);
      samples->resize(count);
      for (std::size_t i = 0; i < count; ++i)
        (*samples)[i] = static_cast<std::int16_t>(U16At(b, body + 2 * static_cast<std::uint64_t>(i)));
      return true;
    }
    // Chunks start on even offsets, so a size of 5 moves on by 6.
    at = body + size + (size & 1);
  }
  return notPcm();
}

// Lower-cased and without the dot: "Clip.MP4" gives "mp4". A dot in a folder's name does not
// count, so "a.b/clip" gives "", as does "clip.".
std::string FileExtension(const std::string& name) {
  const auto dot = name.find_last_of('.');
  const auto slash = name.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string e = name.substr(dot + 1);
  for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e;
}

// Replaces what `bytes` held; after a failed read it keeps the part that arrived.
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
  // fread returns 0 both at the end and on an error, so the stream is asked which it was while
  // still open.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) *error = "cannot read " + path;
  return !failed;
}

// Opening with "wb" empties an existing file before the new bytes are written.
bool WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Buffered bytes may reach the disk only at the close, so its result counts too; the close also
  // runs after a short write, to release the handle.
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) *error = "cannot write " + path;
  return written && closed;
}

}  // namespace dravik::render
