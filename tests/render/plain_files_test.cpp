// The host's own BMP and WAV readers and writers on hostile headers: sizes
// near the limits of their 32-bit fields, which must be refused the same way
// on 32- and 64-bit builds (this suite also runs as x86 under Wine).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "media/plain_files.h"

namespace dravik::render {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Stores the low 16 bits, low byte first, and drops anything above them: 0x1FFFE goes in as FE FF.
// Fmt relies on this to build headers whose values do not fit their fields.
void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
// Copies exactly four bytes and no terminator, so a shorter name needs its padding space, as in
// "fmt ".
void PutTag(Bytes& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

// One chunk as Riff lays it out. A `declared` size lets the header disagree with the body; because
// 0 selects the real size, a false size of 0 cannot be asked for.
struct Chunk {
  const char* tag;
  Bytes body;
  std::uint32_t declared = 0;  // the size field; 0: the body's size
};

Bytes Riff(const std::vector<Chunk>& chunks) {
  Bytes b;
  PutTag(b, "RIFF");
  Put32(b, 0);  // readers ignore the RIFF size, as players do
  PutTag(b, "WAVE");
  for (const Chunk& c : chunks) {
    PutTag(b, c.tag);
    Put32(b, c.declared ? c.declared : static_cast<std::uint32_t>(c.body.size()));
    b.insert(b.end(), c.body.begin(), c.body.end());
    // An odd body gets a zero byte that its size field does not count, so the next chunk starts at
    // an even offset: the three-byte LIST body takes four bytes. A chunk with a false size is left
    // unpadded.
    if (c.body.size() % 2 && !c.declared) b.push_back(0);
  }
  return b;
}

// Builds the 16-byte format body without checking its arguments, so impossible formats can be
// written too. The products are unsigned and wrap instead of failing; for 65535 channels the frame
// size 131070 is stored as 65534.
Bytes Fmt(std::uint32_t tag, std::uint32_t channels, std::uint32_t rate, std::uint32_t bits = 16) {
  Bytes b;
  Put16(b, tag);
  Put16(b, channels);
  Put32(b, rate);
  Put32(b, rate * channels * bits / 8);  // as a writer would, wrapped or not
  Put16(b, channels * bits / 8);
  Put16(b, bits);
  return b;
}

// Extends Fmt's 16 bytes to 40. The value 22 counts what follows it: 2 + 4 + 2 + 14 bytes. The
// subtype occupies the first two bytes of its 16-byte identifier and the rest stays zero, so the
// PCM case reads only if those two bytes are enough to identify the format.
Bytes Extensible(std::uint32_t channels, std::uint32_t rate, std::uint32_t subtype) {
  Bytes b = Fmt(0xFFFE, channels, rate);
  Put16(b, 22);
  Put16(b, 16);
  Put32(b, 3);
  Put16(b, subtype);
  b.resize(b.size() + 14, 0);
  return b;
}

const Bytes kSamples = {1, 0, 0xFF, 0x7F, 0, 0x80, 0xFE, 0xFF};  // 1, 32767, -32768, -2

TEST(PlainWavFiles, HeadersReadOrRefused) {
  struct Case {
    const char* name;
    Bytes file;
    std::string error;  // "" when the file reads
    int channels = 0, rate = 0;
    // Counts single values over all channels, not frames: the eight bytes of kSamples are 4
    // samples in mono and in stereo alike.
    std::size_t samples = 0;
  };
  Bytes endless = Riff({});
  // This chunk's header starts at offset 12 and its body at 20. In 32 bits 20 + 0xFFFFFFF8 is 12
  // again, so a reader that steps with such an offset would loop here for ever.
  PutTag(endless, "JUNK");
  Put32(endless, 0xFFFFFFF8u);  // a 32-bit offset past it wraps back to this chunk
  endless.resize(28, 0);
  Bytes cut = Riff({{"fmt ", Fmt(1, 1, 8000)}, {"data", kSamples}});
  // The data chunk still declares 8 bytes but only 5 remain. They hold two whole samples, and the
  // odd byte left over must not become a third.
  cut.resize(cut.size() - 3);
  // Two limits decide the refusals. A frame of 32767 channels takes 65534 bytes, which still fits
  // the 16-bit frame size, and a rate of 0x80000000 is one more than a signed 32-bit int can hold.
  // A data size larger than the file is no error: the reader takes the bytes that are there.
  const Case cases[] = {
      {"plain", Riff({{"fmt ", Fmt(1, 2, 44100)}, {"data", kSamples}}), "", 2, 44100, 4},
      {"extensible PCM", Riff({{"fmt ", Extensible(2, 48000, 1)}, {"data", kSamples}}), "", 2, 48000, 4},
      {"odd chunk before the format",
       Riff({{"LIST", {1, 2, 3}}, {"fmt ", Fmt(1, 1, 8000)}, {"data", kSamples}}), "", 1, 8000, 4},
      {"data cut short", cut, "", 1, 8000, 2},
      {"most channels", Riff({{"fmt ", Fmt(1, 32767, 8000)}, {"data", kSamples}}), "", 32767, 8000, 4},
      {"chunk size 0xFFFFFFF8", endless, "is no 16-bit PCM WAV file"},
      {"data chunk size 0xFFFFFFFF",
       Riff({{"fmt ", Fmt(1, 1, 8000)}, {"data", kSamples, 0xFFFFFFFFu}}), "", 1, 8000, 4},
      {"65535 channels", Riff({{"fmt ", Fmt(1, 65535, 48000)}, {"data", kSamples}}),
       "declares 65535 channels; a 16-bit WAV file holds at most 32767"},
      {"no channels", Riff({{"fmt ", Fmt(1, 0, 48000)}, {"data", kSamples}}), "is no 16-bit PCM WAV file"},
      {"rate 0", Riff({{"fmt ", Fmt(1, 2, 0)}, {"data", kSamples}}), "declares a sample rate of 0 Hz"},
      {"rate past 31 bits", Riff({{"fmt ", Fmt(1, 1, 0x80000000u)}, {"data", kSamples}}),
       "declares a sample rate of 2147483648 Hz"},
      {"8-bit", Riff({{"fmt ", Fmt(1, 1, 8000, 8)}, {"data", kSamples}}), "is no 16-bit PCM WAV file"},
      {"extensible float", Riff({{"fmt ", Extensible(2, 48000, 3)}, {"data", kSamples}}),
       "is no 16-bit PCM WAV file"},
      {"no data", Riff({{"fmt ", Fmt(1, 1, 8000)}}), "is no 16-bit PCM WAV file"},
      {"data before the format", Riff({{"data", kSamples}, {"fmt ", Fmt(1, 1, 8000)}}),
       "is no 16-bit PCM WAV file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::int16_t> samples;
    AudioFormat format;
    std::string error;
    const bool read = ParseWav(c.file, "x.wav", &samples, &format, &error);
    if (c.error.empty()) {
      ASSERT_TRUE(read) << error;
      EXPECT_EQ(format.channels, c.channels);
      EXPECT_EQ(format.sampleRate, c.rate);
      EXPECT_EQ(samples.size(), c.samples);
      EXPECT_EQ(samples[0], 1);
    } else {
      EXPECT_FALSE(read);
      // Finding the name at position 0 means the message starts with it; the expected text may
      // then stand anywhere in the message.
      EXPECT_EQ(error.rfind("x.wav", 0), 0u) << error;
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
}

TEST(PlainWavFiles, WrittenHeadersHoldTheFormatOrAreRefused) {
  const std::vector<std::int16_t> samples = {0, 1, -1, 32767, -32768, 1234};
  struct Case {
    int channels, rate;
    std::string error;
  };
  // The byte rate is rate x channels x 2 in a 32-bit field. At 96000 Hz, 32767 channels would need
  // 6 291 264 000, past the limit of 4 294 967 295.
  const Case cases[] = {
      {1, 8000, ""},
      {2, 48000, ""},
      {32767, 48000, ""},  // a byte rate of 3 145 632 000 still fits
      {32768, 8000, "1 to 32767 channels of 16-bit sound, not 32768"},
      {65535, 48000, "1 to 32767 channels of 16-bit sound, not 65535"},
      {0, 48000, "not 0"},
      {32767, 96000, "cannot hold 32767 channels at 96000 Hz"},
      {2, 0, "cannot hold 2 channels at 0 Hz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.channels) + " channels at " + std::to_string(c.rate));
    Bytes file;
    std::string error;
    const bool written = WavFileBytes(samples, {c.rate, c.channels}, &file, &error);
    if (!c.error.empty()) {
      EXPECT_FALSE(written);
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      continue;
    }
    ASSERT_TRUE(written) << error;
    // A 44-byte header and two bytes for each of the six samples: 56 bytes.
    ASSERT_EQ(file.size(), 44u + 2 * samples.size());
    const auto u16 = [&](std::size_t at) { return file[at] | file[at + 1] << 8; };
    // Both halves become unsigned before the shift, since a high half of 0x8000 or more would not
    // fit a signed int once shifted. The largest byte rate here, 0xBB7E8900, has such a half.
    const auto u32 = [&](std::size_t at) {
      return static_cast<std::uint32_t>(u16(at)) | static_cast<std::uint32_t>(u16(at + 2)) << 16;
    };
    EXPECT_EQ(u32(28), 2u * static_cast<std::uint32_t>(c.rate) * static_cast<std::uint32_t>(c.channels));
    EXPECT_EQ(u16(32), 2 * c.channels);
    std::vector<std::int16_t> back;
    AudioFormat format;
    ASSERT_TRUE(ParseWav(file, "w.wav", &back, &format, &error)) << error;
    EXPECT_EQ(back, samples);
    EXPECT_EQ(format.channels, c.channels);
    EXPECT_EQ(format.sampleRate, c.rate);
  }
}

// Builds a 14-byte file header and a 40-byte picture header, then `pixelBytes` bytes of pattern.
// The pixel count is independent of the declared size, so a header can promise more than the file
// holds. Negative sizes are stored as two's complement: -2 becomes 0xFFFFFFFE.
Bytes Bmp(std::int32_t width, std::int32_t height, std::uint32_t bits, std::uint32_t offset = 54,
          std::size_t pixelBytes = 0) {
  Bytes b = {'B', 'M'};
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, offset);
  Put32(b, 40);
  Put32(b, static_cast<std::uint32_t>(width));
  Put32(b, static_cast<std::uint32_t>(height));
  Put16(b, 1);
  Put16(b, bits);
  // Zeroes the remaining header fields, among them the compression field, where 0 means
  // uncompressed.
  b.resize(54, 0);
  for (std::size_t i = 0; i < pixelBytes; ++i) b.push_back(static_cast<std::uint8_t>(i * 7 + 1));
  return b;
}

TEST(PlainBmpFiles, HeadersReadOrRefused) {
  struct Case {
    const char* name;
    Bytes file;
    std::string error;  // "" when the picture reads
  };
  Bytes headerOnly = Bmp(3, 2, 24);
  headerOnly.resize(40);
  // Three 24-bit pixels take 9 bytes, padded to 12, so two rows need 24 bytes and three need 36.
  // Several large cases would pass a 32-bit check by wrapping: 65536 x 65536 x 4 gives 0, and
  // offset 0xFFFFFFFF plus 24 gives 23. Height -2^31 has no positive 32-bit counterpart.
  const Case cases[] = {
      {"3 x 2, 24-bit", Bmp(3, 2, 24, 54, 24), ""},
      {"3 x 2, 32-bit, top-down", Bmp(3, -2, 32, 54, 24), ""},
      {"65536 x 65536 in a small file", Bmp(65536, 65536, 32, 54, 4096), "cut short"},
      {"rows offset past 4 GB", Bmp(3, 2, 24, 0xFFFFFFFFu, 24), "cut short"},
      {"offset and rows past 4 GB together", Bmp(65536, 65536, 24, 0xFFFF0000u, 24), "cut short"},
      {"height -2^31", Bmp(3, INT32_MIN, 24, 54, 24), "no usable size"},
      {"width past 65536", Bmp(65537, 1, 24, 54, 24), "no usable size"},
      {"negative width", Bmp(-3, 2, 24, 54, 24), "no usable size"},
      {"one row short", Bmp(3, 3, 24, 54, 24), "cut short"},
      {"8-bit", Bmp(3, 2, 8, 54, 24), "only uncompressed 24- and 32-bit"},
      {"header only", headerOnly, "not a BMP picture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BgrImage image;
    std::string error;
    const bool read = ParseBmp(c.file, "x.bmp", &image, &error);
    if (c.error.empty()) {
      ASSERT_TRUE(read) << error;
      EXPECT_EQ(image.width, 3);
      EXPECT_EQ(image.height, 2);
      // Rows come back without padding and with three bytes a pixel, from 32-bit files too: 3 x 2
      // x 3 = 18. The top-down file also reports a positive height.
      EXPECT_EQ(image.bytes.size(), 18u);
    } else {
      EXPECT_FALSE(read);
      EXPECT_EQ(error.rfind("x.bmp: ", 0), 0u) << error;
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
}

TEST(PlainBmpFiles, WrittenPicturesReadBackOrAreRefused) {
  BgrImage image;
  image.width = 5;  // rows of 15 bytes, padded to 16
  image.height = 3;
  // The values wrap past 255 and differ from row to row, so swapped rows or padding left in the
  // picture would show in the comparison below.
  for (int i = 0; i < 45; ++i) image.bytes.push_back(static_cast<std::uint8_t>(i * 11));
  Bytes file;
  std::string error;
  ASSERT_TRUE(BmpFileBytes(image, &file, &error)) << error;
  EXPECT_EQ(file.size(), 54u + 16 * 3);
  BgrImage back;
  ASSERT_TRUE(ParseBmp(file, "w.bmp", &back, &error)) << error;
  EXPECT_EQ(back.bytes, image.bytes);

  // Sizes the file's 32-bit fields cannot hold are refused before any
  // pixel is read (so the picture's bytes need not exist here).
  for (const auto& [w, h] : {std::pair{37838, 37838}, std::pair{65536, 65536}, std::pair{0, 3}}) {
    // 37838 is the smallest square side that fails: rows of 113516 bytes make 4 295 218 408 in
    // all, just past 2^32, while 65536 x 65536 comes to exactly 3 x 2^32 and would wrap to 0. An
    // empty width is refused with the same message.
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    BgrImage huge;
    huge.width = w;
    huge.height = h;
    EXPECT_FALSE(BmpFileBytes(huge, &file, &error));
    EXPECT_NE(error.find("does not fit a BMP file"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace dravik::render
