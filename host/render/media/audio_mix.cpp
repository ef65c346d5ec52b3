/*
 * Builds the resamplers that convert sound between layouts, formats and rates, and lists fallback
 * layouts for an encoder. OpenResampler leaves the mix to FFmpeg when both layouts are native, and
 * otherwise installs the matrix from PositionlessMatrix before initialising.
 */
#include "media/audio_mix.h"

extern "C" {
#include <libswresample/swresample.h>
}

#include <cstdint>

namespace dravik::render {

std::vector<double> PositionlessMatrix(int out, int in) {
  std::vector<double> m(static_cast<std::size_t>(out) * in, 0.0);
  if (out <= 0 || in <= 0) return m;
  if (in <= out) {
    // Fewer inputs: each keeps its place; the outputs past them are silent.
    for (int i = 0; i < in; ++i) m[static_cast<std::size_t>(i) * in + i] = 1.0;
    return m;
  }
  for (int o = 0; o < out; ++o) {
    // Rounds up the number of inputs that land on output o: 5 into 2 gives 3 for output 0 (inputs
    // 0, 2, 4) and 2 for output 1 (1, 3), so each row sums to 1.
    const int count = (in - o + out - 1) / out;  // inputs o, o + out, ...
    for (int i = o; i < in; i += out) m[static_cast<std::size_t>(o) * in + i] = 1.0 / count;
  }
  return m;
}

bool OpenResampler(SwrContext** swr, const AVChannelLayout& out, AVSampleFormat outFormat, int outRate,
                   const AVChannelLayout& in, AVSampleFormat inFormat, int inRate) {
  swr_free(swr);
  if (out.nb_channels <= 0 || in.nb_channels <= 0) return false;
  const bool positioned = out.order == AV_CHANNEL_ORDER_NATIVE && in.order == AV_CHANNEL_ORDER_NATIVE;
  // FFmpeg 5.1 declares the layouts without const; it only reads them.
  if (swr_alloc_set_opts2(swr, const_cast<AVChannelLayout*>(&out), outFormat, outRate,
                          const_cast<AVChannelLayout*>(&in), inFormat, inRate, 0, nullptr) < 0)
    return false;
  if (!positioned) {
    const std::vector<double> m = PositionlessMatrix(out.nb_channels, in.nb_channels);
    // Has to precede swr_init, which would otherwise settle on a matrix of its own. The stride is
    // the input count, the width of a row.
    if (swr_set_matrix(*swr, m.data(), in.nb_channels) < 0) {
      swr_free(swr);
      return false;
    }
  }
  if (swr_init(*swr) < 0) {
    swr_free(swr);
    return false;
  }
  return true;
}

// The entries are copies that the caller must uninit. For stereo the result is stereo, then mono:
// the usual layout is a duplicate and the rest are not smaller.
std::vector<AVChannelLayout> LayoutCandidates(const AVChannelLayout& in) {
  std::vector<AVChannelLayout> out;
  auto add = [&](const AVChannelLayout& l) {
    for (const AVChannelLayout& k : out)
      if (av_channel_layout_compare(&k, &l) == 0) return;
    AVChannelLayout copy{};
    if (av_channel_layout_copy(&copy, &l) == 0) out.push_back(copy);
  };
  add(in);
  AVChannelLayout usual{};
  av_channel_layout_default(&usual, in.nb_channels);
  // A count with no standard layout gives an unspecified order, which is left out.
  if (usual.order == AV_CHANNEL_ORDER_NATIVE) add(usual);
  av_channel_layout_uninit(&usual);
  for (std::uint64_t mask : {AV_CH_LAYOUT_22POINT2, AV_CH_LAYOUT_HEXADECAGONAL, AV_CH_LAYOUT_7POINT1,
                              AV_CH_LAYOUT_5POINT1, AV_CH_LAYOUT_STEREO, AV_CH_LAYOUT_MONO}) {
    AVChannelLayout l{};
    if (av_channel_layout_from_mask(&l, mask) == 0 && l.nb_channels < in.nb_channels) add(l);
  }
  return out;
}

}  // namespace dravik::render
