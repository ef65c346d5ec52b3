// Still files without FFmpeg: BMP pictures and WAV blocks alone.
#include "media/plain_files.h"
#include "media/still_files.h"

namespace dravik::render {

namespace {
// The result is always false, so a caller can return this call directly as its own failure.
bool NeedsFfmpeg(const std::string& path, std::string* error) {
  *error = "cannot use '" + path + "': this build reads and writes BMP pictures and WAV audio only; "
           "PNG and video need the FFmpeg build";
  return false;
}
}  // namespace

// Goes by the extension before touching the file, then loads the whole file and parses it from
// memory.
bool ReadImage(const std::string& path, BgrImage* image, std::string* error, const ImageFrame* into,
               std::string* warning) {
  if (warning) warning->clear();  // uncompressed BMP keeps no alpha: nothing is dropped
  if (FileExtension(path) != "bmp") return NeedsFfmpeg(path, error);
  std::vector<std::uint8_t> bytes;
  // The parse runs only after a successful read, so `error` keeps the message of the step that
  // failed.
  if (!ReadFileBytes(path, &bytes, error) || !ParseBmp(bytes, path, image, error)) return false;
  // No scaling here: a 640 x 480 picture asked into 1280 x 720 is refused, and one of equal size
  // passes as it is. On refusal `image` already holds the parsed picture.
  if (into && (into->width != image->width || into->height != image->height)) {
    *error = path + " is " + std::to_string(image->width) + " x " + std::to_string(image->height) +
             ", not " + std::to_string(into->width) + " x " + std::to_string(into->height) +
             "; scaling it needs the FFmpeg build";
    return false;
  }
  return true;
}

bool SurveyImage(const std::string& path, ClipDemand* demand, std::string* error) {
  // The plain reader holds the file and the picture it makes, no more:
  // reading the picture is its survey.
  BgrImage image;
  // Called without a target frame, so no size is refused. The picture is dropped on return and
  // only its figures stay: 1920 x 1080 at 3 bytes a pixel gives 6,220,800 bytes, with one frame
  // held.
  if (!ReadImage(path, &image, error)) return false;
  *demand = ClipDemand{path, image.width, image.height, image.bytes.size(), 1};
  return true;
}

bool CanWriteImage(const std::string& name, std::string* error) {
  const std::string ext = FileExtension(name);
  // PNG gets its own message, since another build can write it; the last message is for extensions
  // that neither build writes.
  if (ext == "png") return NeedsFfmpeg(name, error);
  if (ext == "bmp") return true;
  *error = "cannot write '" + name + "': images are .png or .bmp";
  return false;
}

bool WriteImage(const std::string& path, const std::string& nameForFormat, const BgrImage& image,
                std::string* error) {
  if (!CanWriteImage(nameForFormat, error)) return false;
  std::vector<std::uint8_t> bytes;
  // The file is complete in memory before the path is opened, so a picture too large for BMP
  // leaves an existing file alone.
  return BmpFileBytes(image, &bytes, error) && WriteFileBytes(path, bytes, error);
}

// ParseWav sees the whole file at once, so the file's bytes and the samples are in memory together
// for a moment.
bool ReadWav(const std::string& path, std::vector<std::int16_t>* samples, AudioFormat* format,
             std::string* error) {
  std::vector<std::uint8_t> bytes;
  return ReadFileBytes(path, &bytes, error) && ParseWav(bytes, path, samples, format, error);
}

// As with pictures, the bytes come first: a format that does not fit a WAV header fails before
// anything is written.
bool WriteWav(const std::string& path, const std::vector<std::int16_t>& samples, AudioFormat format,
              std::string* error) {
  std::vector<std::uint8_t> bytes;
  return WavFileBytes(samples, format, &bytes, error) && WriteFileBytes(path, bytes, error);
}

}  // namespace dravik::render
