// Sound from one channel layout, sample format and rate to another, with
// one resampler each way: the clip reader's (a clip's own sound to the
// render's) and the clip writer's (the render's to the encoder's).
#pragma once

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include <vector>

struct SwrContext;

namespace dravik::render {

// Sets `*swr` up for the conversion (freeing what it held). Layouts of
// named channels mix as FFmpeg's standard matrices mix them; when either
// side's channels have no positions (FFmpeg's "N channels"), channel i goes
// to channel i modulo the output's count, each output the mean of its
// inputs, so no channel is lost and none is invented. False when the
// resampler cannot be made.
bool OpenResampler(SwrContext** swr, const AVChannelLayout& out, AVSampleFormat outFormat, int outRate,
                   const AVChannelLayout& in, AVSampleFormat inFormat, int inRate);

// The matrix above for channels without positions: out x in, row by row.
std::vector<double> PositionlessMatrix(int out, int in);

// The layouts an encoder that publishes no list may take in place of `in`,
// nearest first: `in`, the usual layout of its count, then 22.2, 16
// channels, 7.1, 5.1, stereo and mono where they have fewer channels.
std::vector<AVChannelLayout> LayoutCandidates(const AVChannelLayout& in);

}  // namespace dravik::render
