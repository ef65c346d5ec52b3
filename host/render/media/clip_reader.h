// Clip input through FFmpeg's libraries: any container and codec FFmpeg
// reads (still images too), brought to one frame rate and one audio format.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "media/media_frames.h"
#include "media/output_options.h"
#include "placement/fit.h"
#include "placement/timeline.h"

namespace dravik::render {

struct ClipInfo {
  int width = 0;   // as shown: turned as the clip's display matrix asks
  int height = 0;
  Rational sar{1, 1};  // a shown pixel's width over its height
  Rational fps;        // the rate it is meant to play at (not its average)
  bool still = false;  // a picture file, not a video
  bool hasAudio = false;
  AudioFormat audio;   // the clip's own audio format when it has audio
  std::int64_t frames = 0;  // the time it spans, at `fps` (1 for a still)
  bool alpha = false;       // its picture has an alpha channel
  int bitDepth = 8;         // bits a sample of its picture
  int pixelFormat = -1;     // its decoded pictures' AVPixelFormat
  // Its pictures are fields, as the stream says: "top field first", "bottom
  // field first", or "" for a progressive (or unmarked) clip.
  std::string fieldOrder;
  ClipMetadata metadata;    // chapters from the first picture's time
};

// The warning line for a clip whose alpha or depth above 8 bits the host's
// 8-bit BGR frames drop; "" when nothing is dropped.
std::string DroppedWarning(const std::string& path, const ClipInfo& info);

class ClipReader {
 public:
  // Opens and surveys a clip; null with one clear line in `error` when it
  // cannot be read, has no picture or no frames. "-" is standard input; a
  // pipe or FIFO is read in one pass, its packets kept from the survey.
  static std::unique_ptr<ClipReader> Open(const std::string& path, std::string* error);
  // --deinterlace: auto (an interlaced clip, its interlaced pictures), on
  // (every picture), off. Before the first NextVideo; true when the clip's
  // pictures go through the deinterlacer.
  enum class Deinterlace { Auto, On, Off };
  bool SetDeinterlace(Deinterlace mode);

  // Threads each decoder of the clips opened from now on takes (--threads);
  // 0 for the default.
  static void SetDecoderThreads(int threads);
  // The cheap part of Open: the file opens and holds a picture. Checked for
  // every clip before any is surveyed, so that a clip that cannot be read
  // is said before the others are read through. A pipe, a FIFO and
  // standard input ("-") pass: they can be read only once, by Open.
  static bool Probe(const std::string& path, std::string* error);
  ~ClipReader();

  const ClipInfo& Info() const { return m_info; }
  // What decoding will hold, from the size the clip declares: the bytes of
  // one decoded picture and how many are held at once (the decoder's
  // threads, the references its codec allows at that size and the two the
  // reader shows and follows with; one for a picture file).
  std::uint64_t DecodedFrameBytes() const;
  int DecoderFrames() const;
  // Frames the clip lasts at `fps`; a still lasts `stillSeconds`.
  std::int64_t FramesAt(Rational fps, double stillSeconds) const;
  // Uses only the part from `start` seconds on, `length` seconds of it (NaN:
  // to the end); a still lasts `length` when given. Before Configure. False
  // with `error` set when the part lies past the clip's end.
  bool Trim(double start, double length, const std::string& name, std::string* error);
  // The frame its pictures go into, and how one of another shape fills it.
  void FitInto(int width, int height, Rational sar, FitMode fit);
  // How picture `f` fills that frame: `declared` (the framing worked out
  // for the clip's declared size) while its size is that size, else the
  // fit for its own size, as a stream whose pictures change size mid-way
  // has them placed as B's are.
  Framing FramingOf(const AVFrame* f, const Framing& declared) const;
  // Sets what the reader delivers: one frame per 1/fps, audio in `audio`.
  void Configure(Rational fps, AudioFormat audio);

  // The decoded frame on screen at the next output frame's time (repeating
  // or dropping the clip's own frames); valid until the next call. False
  // with `error` set when decoding fails.
  bool NextVideo(const AVFrame** frame, std::string* error);
  // Appends `samples` per channel of interleaved signed 16-bit audio;
  // silence where the clip has none.
  bool ReadAudio(std::int16_t* dst, std::int64_t samples, std::string* error);

 private:
  ClipReader() = default;
  bool DecodeVideo(FramePtr* out, std::string* error);
  bool FillAudio(std::int64_t samples, std::string* error);
  bool ReadPacket(int wantStream, std::string* error);

  struct Impl;
  std::unique_ptr<Impl> m_impl;
  ClipInfo m_info;
  std::string m_path;
  struct {
    int width = 0, height = 0;
    Rational sar{1, 1};
    FitMode fit = FitMode::Pad;
  } m_frame;
};

}  // namespace dravik::render
