// Differential fuzz target of the cross fade, fade, chroma key and
// watermark kernels and of the pixel conversions: every fast path, at every vector level the processor
// has and also in place where the kernel allows it, against the plain
// formula, on buffers allocated to their exact size.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "chromakey_overlay/kernels.h"
#include "vectors/level.h"
#include "vectors/pixels.h"
#include "crossfade/kernels.h"
#include "fade/kernels.h"
#include "frame_harness.h"
#include "fuzz_target.h"
#include "watermark/kernels.h"
#include "watermark/settings.h"

namespace dravik::fuzz {
namespace {

// Bytes on the heap of exactly their length, so that a step past the end
// is seen even for short spans.
struct Bytes {
  // Filled, so that a byte a kernel leaves unwritten compares the same on
  // every run.
  explicit Bytes(std::size_t n) : size(n), data(new std::uint8_t[n]) { std::fill(begin(), end(), 0xEE); }
  Bytes(const Bytes& other) : Bytes(other.size) { std::copy(other.begin(), other.end(), data.get()); }
  std::uint8_t* begin() const { return data.get(); }
  std::uint8_t* end() const { return data.get() + size; }
  bool operator==(const Bytes& o) const { return size == o.size && std::equal(begin(), end(), o.begin()); }
  std::int16_t* Samples() const { return reinterpret_cast<std::int16_t*>(data.get()); }
  std::size_t size;
  std::unique_ptr<std::uint8_t[]> data;
};

Bytes Fill(Reader& in, std::size_t n, const std::uint8_t* pool, std::size_t poolSize) {
  Bytes b(n);
  const std::uint8_t step = in.Byte();
  for (std::size_t i = 0; i < n; ++i) {
    b.data[i] = static_cast<std::uint8_t>((poolSize ? pool[i % poolSize] : 0) + step * (i / 7));
  }
  return b;
}

// A weight: ordinary, at a simple fraction, one of the special values, or
// any bits; the fast paths choose their method from it.
float Weight(Reader& in) {
  const std::uint8_t kind = in.Byte();
  if (kind < 96) {
    const int n = 1 + in.Byte() % 64;
    return static_cast<float>(in.Byte() % (n + 1)) / static_cast<float>(n);
  }
  return in.Float();
}

void Check(bool same) {
  if (!same) std::abort();  // a fast path differs from the plain formula
}

template <class Body>
void AtEveryLevel(Body body) {
  using vectors::Level;
  for (Level level : {Level::Plain, Level::Sse2, Level::Avx2, Level::Avx512}) {
    vectors::LimitLevel(level);
    if (vectors::CurrentLevel() != level) continue;
    body();
  }
  vectors::LimitLevel(Level::Avx512);
}

}  // namespace

int RunOne(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  const std::uint8_t which = in.Byte() % 7;
  const std::size_t high = in.Byte();
  const std::size_t n = (high << 4 | in.Byte() % 16) % 2400;
  const float p = Weight(in);
  const std::uint32_t colour = in.U32();
  // The rest of the input is the pixel bytes.
  const std::uint8_t* pool = data + std::min<std::size_t>(size, 12);
  const std::size_t poolSize = size - std::min<std::size_t>(size, 12);
  const Bytes a = Fill(in, n, pool, poolSize);
  const Bytes b = Fill(in, n, pool + poolSize / 2, poolSize - poolSize / 2);

  switch (which) {
    case 0: {
      Bytes plain(n);
      crossfade::reference::BlendBytes(a.begin(), b.begin(), plain.begin(), n, p);
      AtEveryLevel([&] {
        Bytes out(n), inPlace(a);
        crossfade::BlendBytes(a.begin(), b.begin(), out.begin(), n, p);
        crossfade::BlendBytes(inPlace.begin(), b.begin(), inPlace.begin(), n, p);
        Check(out == plain && inPlace == plain);
      });
      break;
    }
    case 1: {
      Bytes plain(n);
      crossfade::reference::BlendBytes(a.begin(), b.begin(), plain.begin(), n, p);
      crossfade::reference::PullTowardColour(plain.begin(), n / 3, p, colour);
      AtEveryLevel([&] {
        Bytes out(n), inPlace(b);
        crossfade::BlendThroughColour(a.begin(), b.begin(), out.begin(), n, p, colour);
        crossfade::BlendThroughColour(a.begin(), inPlace.begin(), inPlace.begin(), n, p, colour);
        Check(out == plain && inPlace == plain);
      });
      break;
    }
    case 2: {
      const std::size_t samples = n / 2;
      Bytes plain(samples * 2);
      crossfade::reference::BlendSamples(a.Samples(), b.Samples(), plain.Samples(), samples, p);
      AtEveryLevel([&] {
        Bytes out(samples * 2);
        crossfade::BlendSamples(a.Samples(), b.Samples(), out.Samples(), samples, p);
        Check(out == plain);
      });
      break;
    }
    case 3: {
      const std::size_t pixels = n / 3;
      Bytes plain(pixels * 3);
      fade::reference::FadeBytes(a.begin(), plain.begin(), pixels, p, colour);
      AtEveryLevel([&] {
        Bytes out(pixels * 3);
        Bytes inPlace(pixels * 3);
        std::copy(a.begin(), a.begin() + pixels * 3, inPlace.begin());
        fade::FadeBytes(a.begin(), out.begin(), pixels, p, colour);
        fade::FadeBytes(inPlace.begin(), inPlace.begin(), pixels, p, colour);
        Check(out == plain && inPlace == plain);
      });
      break;
    }
    case 4: {
      const std::size_t samples = n / 2;
      Bytes plain(samples * 2);
      fade::reference::FadeSamples(a.Samples(), plain.Samples(), samples, p);
      AtEveryLevel([&] {
        Bytes out(samples * 2);
        fade::FadeSamples(a.Samples(), out.Samples(), samples, p);
        Check(out == plain);
      });
      break;
    }
    case 5: {
      // The chroma key's ratio is curTime / totalTime in double.
      const double time = in.Float();
      const double r = time / static_cast<double>(in.Float());
      Bytes plain(n);
      chromakey::reference::ScaleBytes(a.begin(), plain.begin(), n, r);
      AtEveryLevel([&] {
        Bytes out(n), inPlace(a);
        chromakey::ScaleBytes(a.begin(), out.begin(), n, r);
        chromakey::ScaleBytes(inPlace.begin(), inPlace.begin(), n, r);
        Check(out == plain && inPlace == plain);
      });
      break;
    }
    default: {
      // A W x H mark inside a primary frame of n >= 3 x W x H bytes.
      const std::int32_t w = 1 + in.Byte() % 40;
      const std::int32_t h = std::min<std::int32_t>(1 + in.Byte() % 30, static_cast<std::int32_t>(n / 3 / w));
      const std::size_t markBytes = 3u * static_cast<std::size_t>(w) * static_cast<std::size_t>(std::max(h, 0));
      WatermarkSettings s;
      LoadPreset(in.Byte() % kWatermarkPresetCount, &s);
      if (in.Byte() & 1) {
        for (double* d : {&s.alpha1, &s.alpha2, &s.scale1, &s.scale2, &s.center1X, &s.center1Y,
                          &s.center2X, &s.center2Y, &s.fadeDuration}) {
          *d = in.Double();
        }
        s.rotationX = static_cast<LONG>(in.Byte() % 9) - 4;
        s.rotationY = static_cast<LONG>(in.Byte() % 9) - 4;
      }
      const float total = in.Float();
      const watermark::Animation anim = watermark::Animate(s, in.Float(), total);
      Bytes mark(markBytes);
      std::copy(b.begin(), b.begin() + markBytes, mark.begin());
      Bytes plain(n);
      watermark::reference::Composite(a.begin(), mark.begin(), plain.begin(), n, w, std::max(h, 0), anim);
      AtEveryLevel([&] {
        Bytes out(n);
        watermark::Composite(a.begin(), mark.begin(), out.begin(), n, w, std::max(h, 0), anim);
        Check(out == plain);
      });
      break;
    }
  }

  // Every input also runs the pixel conversions on its bytes, which leaves
  // the kernels' cases as they were: A as 4-byte pixels, B their alpha.
  const std::size_t pixels = n / 4;
  Bytes rgb(pixels * 3), rgba(pixels * 4);
  for (std::size_t k = 0; k < pixels; ++k) {
    for (int c = 0; c < 3; ++c) {
      rgb.data[3 * k + c] = a.data[4 * k + c];
      rgba.data[4 * k + c] = a.data[4 * k + c];
    }
    rgba.data[4 * k + 3] = b.data[4 * k + 3];
  }
  AtEveryLevel([&] {
    Bytes dropped(pixels * 3), added(pixels * 4), inPlace(b);
    vectors::DropAlpha(a.begin(), dropped.begin(), pixels);
    vectors::AddAlpha(rgb.begin(), b.begin(), added.begin(), pixels);
    vectors::AddAlpha(rgb.begin(), inPlace.begin(), inPlace.begin(), pixels);
    Check(dropped == rgb && added == rgba &&
          std::equal(rgba.begin(), rgba.end(), inPlace.begin()));
  });
  return 0;
}

}  // namespace dravik::fuzz
