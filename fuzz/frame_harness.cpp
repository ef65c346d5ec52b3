#include "frame_harness.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "dravik/hostmedia/media_object.h"

namespace dravik::fuzz {

std::uint32_t Reader::U32() {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
  return v;
}

float Reader::Float() {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  static const float kSpecial[] = {std::numeric_limits<float>::quiet_NaN(),
                                   kInf,
                                   -kInf,
                                   0.0f,
                                   -0.0f,
                                   std::numeric_limits<float>::max(),
                                   std::numeric_limits<float>::lowest(),
                                   std::numeric_limits<float>::denorm_min(),
                                   std::numeric_limits<float>::min(),
                                   1e-30f,
                                   3e9f,
                                   -3e9f,
                                   2147483648.0f,
                                   16777217.0f};
  const std::uint8_t kind = Byte();
  if (kind < 200) return static_cast<float>(kind % 60) / 10.0f - 0.5f;
  if (kind < 240) return kSpecial[kind % std::size(kSpecial)];
  const std::uint32_t bits = U32();
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

double Reader::Double() {
  const std::uint8_t kind = Byte();
  if (kind < 200) return static_cast<double>(kind) / 50.0 - 1.0;
  if (kind < 240) return static_cast<double>(Float());
  // Two statements: the order of reads must not depend on the compiler.
  const std::uint64_t high = U32();
  const std::uint64_t bits = (high << 32) | U32();
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

namespace {

// Buffers stay small enough for many runs a second; lengths reported beyond
// this are backed only by the bytes the call may touch.
constexpr long kMaxBytes = 1 << 16;

// One host object and the bytes behind it. `new[]` of exactly `real` bytes
// (never null, even for 0) so that the sanitizer sees a step past the end.
struct HostBuffer {
  hostmedia::MediaRef object;
  long reported = 0;
  bool overReported = false;
  bool nullData = false;
  std::size_t real = 0;
  std::unique_ptr<std::uint8_t[]> bytes;
  std::vector<HRESULT> injected;

  std::vector<std::uint8_t> Snapshot() const { return {bytes.get(), bytes.get() + real}; }
};

HRESULT Failure(Reader& in) {
  static const HRESULT kStatuses[] = {E_FAIL, E_NOINTERFACE, E_OUTOFMEMORY, E_POINTER,
                                      E_INVALIDARG, E_UNEXPECTED};
  const std::uint8_t b = in.Byte();
  return b < 128 ? kStatuses[b % std::size(kStatuses)] : MakeHr(0x80040000u | b);
}

// The length an object reports: its nominal length, near it, or far off.
long ReportedLength(Reader& in, long nominal, bool* overReported) {
  const std::uint8_t kind = in.Byte();
  *overReported = false;
  if (kind < 150) return nominal;
  if (kind < 200) return nominal + static_cast<int>(kind % 13) - 6;
  if (kind < 210) return 0;
  if (kind < 220) return -static_cast<long>(in.Byte()) - 1;
  if (kind < 225) return std::numeric_limits<LONG>::min();
  if (kind < 240) {
    // Claims more than it holds: only what the call may touch is there.
    *overReported = true;
    const std::uint8_t how = in.Byte();
    if (how < 64) return std::numeric_limits<LONG>::max();
    if (how < 128) return nominal + 1 + how;
    return static_cast<long>(in.U32() & 0x7FFFFFFFu);
  }
  return static_cast<long>(in.U32() % static_cast<std::uint32_t>(kMaxBytes + 1));
}

// What GetVideoSize answers: a small frame mostly, sometimes a degenerate,
// negative or overflowing one.
void FrameSize(Reader& in, LONG* width, LONG* height) {
  *width = in.Byte() % 48;
  *height = in.Byte() % 36;
  const std::uint8_t kind = in.Byte();
  if (kind < 180) return;
  if (kind < 200) {
    // Wider frames, as tall as the buffer limit allows: the vector paths'
    // long rows and their tails.
    *width = 48 + in.Byte() * 2;
    *height = 1 + static_cast<LONG>(in.Byte() % (kMaxBytes / (3 * *width)));
    return;
  }
  switch (kind % 8) {
    case 0: *width = -static_cast<LONG>(in.Byte()) - 1; break;
    case 1: *height = -static_cast<LONG>(in.Byte()) - 1; break;
    case 2: *width = static_cast<LONG>(in.U32()); break;
    case 3: *height = static_cast<LONG>(in.U32()); break;
    case 4: *width = 0x40000000; *height = 2; break;  // 3 x W x H wraps in 32 bits
    case 5: *width = 26755; *height = 26755; break;    // just past a 32-bit length
    case 6: *width = 1; *height = static_cast<LONG>(in.Byte()) * 97; break;
    default: *width = static_cast<LONG>(in.Byte()) * 13; *height = 1; break;
  }
}

// 3 x W x H when GetFrameSize accepts the size, else 0.
std::size_t AcceptedFrameBytes(LONG width, LONG height) {
  if (width < 0 || height < 0) return 0;
  const std::uint64_t bytes = 3ull * static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  return bytes <= static_cast<std::uint64_t>(std::numeric_limits<LONG>::max()) ? bytes : 0;
}

struct Outcome {
  HRESULT hr;
  std::vector<std::uint8_t> video, audio;
};

}  // namespace

void DriveFrame(Reader& in, IDRVideoEffectPlugin* plugin, const ReachRule& reach) {
  LONG width = 0, height = 0;
  FrameSize(in, &width, &height);
  const long frameNominal = static_cast<long>(std::min<std::size_t>(AcceptedFrameBytes(width, height), kMaxBytes));
  const long samples = in.Byte();
  const long audioNominal = samples * 2 + (in.Byte() & 1);

  HostBuffer media[kSlots];
  const bool isAudio[kSlots] = {false, false, true, true, false, true};
  for (int i = 0; i < kSlots; ++i) {
    HostBuffer& b = media[i];
    b.reported = ReportedLength(in, isAudio[i] ? audioNominal : frameNominal, &b.overReported);
    if (b.reported > kMaxBytes) b.overReported = true;
    // Only A's size counts; the others answer some other size.
    if (i == kVideoA) b.object->SetVideoSize(width, height);
    else {
      const LONG w = in.Byte() % 48;
      b.object->SetVideoSize(w, in.Byte() % 36);
    }
    const std::uint8_t fail = in.Byte();
    if (fail < 200) continue;
    const HRESULT status = Failure(in);
    switch (fail % 6) {
      case 0: b.object->FailQuery(IID_HostSampleBuffer, status); break;
      case 1: b.object->FailQuery(IID_HostVideoFormat, status); break;
      case 2: b.object->FailGetSampleBuffer(status); break;
      case 3: b.object->FailGetVideoSize(status); break;
      case 4: b.nullData = true; break;
      default: b.object->FailQuery(IID_HostSampleBuffer, status), b.object->FailGetSampleBuffer(status); break;
    }
    b.injected.push_back(status);
  }

  // Backs each buffer with the bytes it reports, or with only its reach
  // when it claims more; a claim too large to back is lowered until its
  // reach fits.
  long reported[kSlots];
  Reach r;
  for (bool settled = false; !settled;) {
    for (int i = 0; i < kSlots; ++i) reported[i] = media[i].reported;
    r = reach(reported, AcceptedFrameBytes(width, height));
    settled = true;
    for (int i = 0; i < kSlots; ++i) {
      if (media[i].reported > kMaxBytes && r.bytes[i] > static_cast<std::size_t>(kMaxBytes)) {
        media[i].reported = kMaxBytes;
        settled = false;
      }
    }
  }
  std::uint8_t palette[8];
  for (auto& p : palette) p = in.Byte();
  for (int i = 0; i < kSlots; ++i) {
    HostBuffer& b = media[i];
    const std::size_t honest = b.reported > 0 ? static_cast<std::size_t>(std::min(b.reported, kMaxBytes)) : 0;
    b.real = b.overReported ? std::min(honest, r.bytes[i]) : honest;
    b.bytes.reset(new std::uint8_t[b.real]);
    // A block of a prime length repeated, so that rows and pixels differ.
    std::uint8_t block[251];
    for (std::size_t k = 0; k < sizeof block; ++k) {
      block[k] = static_cast<std::uint8_t>(palette[(k + i) & 7] + (k >> 3) * (palette[i] | 1));
    }
    for (std::size_t k = 0; k < b.real; k += sizeof block) {
      std::memcpy(b.bytes.get() + k, block, std::min(sizeof block, b.real - k));
    }
    b.object->SetBuffer(b.nullData ? nullptr : b.bytes.get(), static_cast<LONG>(b.reported));
  }

  const std::uint8_t missing = in.Byte();
  IUnknown* args[kSlots];
  for (int i = 0; i < kSlots; ++i) {
    args[i] = missing >= 192 && ((missing >> i) & 1) ? nullptr : media[i].object.Unknown();
  }
  if (in.Byte() < 224) {
    const float totalTime = in.Float();
    plugin->Start(totalTime, static_cast<LONG>(in.U32()));
  }
  const float curTime = in.Float();

  std::vector<std::uint8_t> before[kSlots];
  for (int i = 0; i < kSlots; ++i) before[i] = media[i].Snapshot();

  auto call = [&]() {
    const HRESULT hr = plugin->ProcessFrame(args[0], args[1], args[2], args[3], args[4], args[5], curTime, 0);
    for (const HostBuffer& b : media) {
      if (b.object->ExtraReferences() != 0) __builtin_trap();  // an interface left held
    }
    for (int i : {kVideoA, kVideoB, kAudioA, kAudioB}) {
      if (media[i].Snapshot() != before[i]) __builtin_trap();  // an input written
    }
    for (int i : {kOutVideo, kOutAudio}) {
      const HostBuffer& b = media[i];
      const std::size_t from = std::min(r.bytes[i], b.real);
      if (!std::equal(b.bytes.get() + from, b.bytes.get() + b.real, before[i].begin() + from)) {
        __builtin_trap();  // an output written past what the step covers
      }
    }
    if (FAILED(hr)) {
      if (media[kOutAudio].Snapshot() != before[kOutAudio]) __builtin_trap();  // audio of a failed call
      bool answered = hr == E_INVALIDARG;
      for (const HostBuffer& b : media) {
        answered = answered || std::find(b.injected.begin(), b.injected.end(), hr) != b.injected.end();
      }
      if (!answered) __builtin_trap();  // a failure no host call gave
    } else if (hr != S_OK) {
      __builtin_trap();
    }
    return Outcome{hr, media[kOutVideo].Snapshot(), media[kOutAudio].Snapshot()};
  };

  const Outcome first = call();
  // No state is kept from one frame to the next: the same frame again gives
  // the same bytes and the same answer.
  for (int i : {kOutVideo, kOutAudio}) std::copy(before[i].begin(), before[i].end(), media[i].bytes.get());
  const Outcome second = call();
  if (first.hr != second.hr || first.video != second.video || first.audio != second.audio) __builtin_trap();
  // A failed video step writes nothing: when a failed call did change the
  // output frame, the failure came from the audio step, so the same call
  // without audio objects succeeds with the same frame.
  if (FAILED(first.hr) && first.video != before[kOutVideo]) {
    std::copy(before[kOutVideo].begin(), before[kOutVideo].end(), media[kOutVideo].bytes.get());
    for (int i : {kAudioA, kAudioB, kOutAudio}) args[i] = nullptr;
    const Outcome videoOnly = call();
    if (videoOnly.hr != S_OK || videoOnly.video != first.video) __builtin_trap();
  }

  LONG track = 0;
  plugin->End(&track);
  plugin->Shutdown();
}

}  // namespace dravik::fuzz
