// The host's arithmetic on what users type and what media declare: the one
// decimal reader, memory sizes, the memory plan, and the mix of channels
// that have no positions.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <numeric>

#include "media/audio_mix.h"
#include "placement/decimal.h"
#include "placement/memory_budget.h"

namespace dravik::render {
namespace {

TEST(DecimalReader, ReadsEveryDecimalFormAndNothingElse) {
  struct Case {
    const char* text;
    NumberRead want;
    double value;
  };
  const Case cases[] = {
      {"16", NumberRead::Ok, 16},          {"-2.5", NumberRead::Ok, -2.5},
      {"+.5", NumberRead::Ok, 0.5},        {"29.", NumberRead::Ok, 29},
      {"1e3", NumberRead::Ok, 1000},       {"1E-2", NumberRead::Ok, 0.01},
      {"1e-400", NumberRead::Ok, 0},       {"-0", NumberRead::Ok, 0},
      {"000000000000000000000000000000000000000000000000000000000000000015", NumberRead::Ok, 15},
      {"1e400", NumberRead::OutOfRange, 0}, {"1e999999999999", NumberRead::OutOfRange, 0},
      {"0x10", NumberRead::NotANumber, 0}, {"inf", NumberRead::NotANumber, 0},
      {"nan", NumberRead::NotANumber, 0},  {"", NumberRead::NotANumber, 0},
      {" 1", NumberRead::NotANumber, 0},   {"1 ", NumberRead::NotANumber, 0},
      {".", NumberRead::NotANumber, 0},    {"1e", NumberRead::NotANumber, 0},
      {"1.5s", NumberRead::NotANumber, 0}, {"--1", NumberRead::NotANumber, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    double v = -1;
    EXPECT_EQ(ReadNumber(c.text, -DBL_MAX, DBL_MAX, &v), c.want);
    if (c.want == NumberRead::Ok) {
      EXPECT_EQ(v, c.value);
    }
  }
  // The range is checked on the value read.
  double v = 0;
  EXPECT_EQ(ReadNumber("3.5e38", 0, 1e6, &v), NumberRead::OutOfRange);
  EXPECT_EQ(ReadNumber("1e-400", 1e-9, 1, &v), NumberRead::OutOfRange);
  EXPECT_EQ(ReadNumber("1", 1, 1, &v), NumberRead::Ok);
}

TEST(DecimalReader, ShortensLongValuesOnWholeCharacters) {
  EXPECT_EQ(Shortened("short"), "short");
  const std::string longText(100000, 'x');
  const std::string cut = Shortened(longText);
  EXPECT_LT(cut.size(), 100u);
  EXPECT_NE(cut.find("more characters"), std::string::npos);
  // A two-byte character across the cut is kept or dropped whole.
  std::string accents;
  for (int i = 0; i < 100; ++i) accents += "\xC3\xA9";
  const std::string s = Shortened(accents);
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (static_cast<unsigned char>(s[i]) == 0xC3) {
      ASSERT_LT(i + 1, s.size());
      EXPECT_EQ(static_cast<unsigned char>(s[i + 1]), 0xA9);
    }
  }
}

TEST(MemorySizes, TakeUnitsAndRefuseWhatIsNoSize) {
  const std::pair<const char*, std::uint64_t> good[] = {
      {"4G", 4ull << 30}, {"512M", 512ull << 20}, {"1.5GiB", 3ull << 29}, {"2gb", 2ull << 30},
      {"1T", 1ull << 40}, {"100000000", 100000000}, {"65536K", 64ull << 20}};
  for (const auto& [text, want] : good) {
    SCOPED_TRACE(text);
    std::uint64_t got = 0;
    ASSERT_TRUE(ParseMemorySize(text, &got));
    EXPECT_EQ(got, want);
  }
  for (const char* bad : {"", "G", "4X", "4GG", "-1G", "0x10M", "10M", "1e30T", "4 G"}) {
    SCOPED_TRACE(bad);
    std::uint64_t got = 7;
    EXPECT_FALSE(ParseMemorySize(bad, &got));
    EXPECT_EQ(got, 7u);
  }
  EXPECT_GT(DefaultMemoryBudget(), 0u);
}

// An 8K render to an encoder that keeps 14 pictures and one a thread, as
// x264 at veryfast does, from an 8K H.264 clip.
MemoryDemand EightK(int threads) {
  const std::uint64_t pixels = 7680ull * 4320;
  MemoryDemand d;
  d.clips.push_back(ClipDemand{"a.mp4", 7680, 4320, pixels * 3 / 2, 4 + 5 + 2});
  d.hostFrameBytes = 3 * pixels;
  d.outputFrameBytes = pixels * 3 / 2;
  d.encoder = EncoderDemand{8 * pixels, 14, 1, threads};
  return d;
}

TEST(MemoryPlan, ShrinksQueuesThenThreadsToFitAndRefusesWhatCannot) {
  MemoryPlan plan;
  std::string error;
  // Room for everything: the usual depths, the encoder's own threads.
  ASSERT_TRUE(PlanMemory(EightK(22), 64ull << 30, &plan, &error)) << error;
  EXPECT_EQ(plan.decodeDepth, kDecodeDepth);
  EXPECT_EQ(plan.encodeDepth, kEncodeDepth);
  EXPECT_EQ(plan.encoderThreads, 0);
  // A 6 GB budget: the plan's estimate fits and is the deepest that does.
  ASSERT_TRUE(PlanMemory(EightK(22), 6ull << 30, &plan, &error)) << error;
  EXPECT_LE(plan.estimate, 6ull << 30);
  EXPECT_GT(plan.encoderThreads, 0);
  EXPECT_EQ(plan.estimate, EstimateMemory(EightK(22), plan.decodeDepth, plan.encodeDepth, plan.encoderThreads));
  EXPECT_GT(EstimateMemory(EightK(22), plan.decodeDepth, plan.encodeDepth, plan.encoderThreads * 2), 6ull << 30);
  // Less than the least it needs: one line naming the clip and its size.
  EXPECT_FALSE(PlanMemory(EightK(22), 1ull << 30, &plan, &error));
  EXPECT_NE(error.find("a.mp4 declares pictures of 7680x4320"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);

  // A clip declaring 16000 x 16000 is named, not the small one beside it.
  MemoryDemand huge = EightK(4);
  huge.clips.push_back(ClipDemand{"b.mkv", 16000, 16000, 16000ull * 16000 * 3 / 2, 8});
  EXPECT_FALSE(PlanMemory(huge, 6ull << 30, &plan, &error));
  EXPECT_NE(error.find("b.mkv declares pictures of 16000x16000"), std::string::npos) << error;
  // Sizes past 64 bits saturate instead of wrapping to a small estimate.
  MemoryDemand wrapped = EightK(1);
  wrapped.clips[0].frameBytes = UINT64_MAX / 2;
  EXPECT_EQ(EstimateMemory(wrapped, 6, 8, 1), UINT64_MAX);

  // Each converter past the first holds, for the clip, a decoded picture
  // and one it makes; for the output, a host frame and two encoder frames.
  MemoryDemand converted = EightK(4);
  converted.converters = 3;
  const MemoryDemand& one = EightK(4);
  const auto& c = one.clips[0];
  EXPECT_EQ(EstimateMemory(converted, 6, 8, 1) - EstimateMemory(one, 6, 8, 1),
            2 * (c.frameBytes + one.hostFrameBytes) + 2 * (one.hostFrameBytes + 2 * one.outputFrameBytes));

  // One call of frame: three pictures in the host's layout besides the decoded ones.
  MemoryDemand call;
  call.singleCall = true;
  call.clips.push_back(ClipDemand{"a.png", 100, 100, 30000, 1});
  call.hostFrameBytes = 30000;
  call.outputFrameBytes = 30000;
  EXPECT_EQ(EstimateMemory(call, 6, 8, 1), EstimateMemory(call, 1, 1, 1));
  MemoryPlan single;
  ASSERT_TRUE(PlanMemory(call, 1ull << 30, &single, &error)) << error;
  EXPECT_FALSE(PlanMemory(call, single.estimate - 1, &single, &error));
}

TEST(ChannelMix, ChannelsWithoutPositionsAreKeptOrFoldedEvenly) {
  // Fewer channels in: each keeps its place.
  const std::vector<double> up = PositionlessMatrix(4, 2);
  EXPECT_EQ(up, (std::vector<double>{1, 0, 0, 1, 0, 0, 0, 0}));
  // More in: channel i to i mod out, each output the mean of its inputs.
  for (const auto& [out, in] : {std::pair{2, 9}, std::pair{8, 9}, std::pair{16, 64}, std::pair{1, 3}}) {
    SCOPED_TRACE(std::to_string(in) + " to " + std::to_string(out));
    const std::vector<double> m = PositionlessMatrix(out, in);
    for (int o = 0; o < out; ++o) {
      double sum = 0;
      for (int i = 0; i < in; ++i) {
        const double w = m[static_cast<std::size_t>(o) * in + i];
        EXPECT_EQ(w != 0, i % out == o);
        sum += w;
      }
      EXPECT_NEAR(sum, 1.0, 1e-12);
    }
  }
}

TEST(ChannelMix, CandidatesStartWithTheInputAndNeverGrow) {
  AVChannelLayout nine{};
  av_channel_layout_default(&nine, 9);
  std::vector<AVChannelLayout> c = LayoutCandidates(nine);
  ASSERT_FALSE(c.empty());
  EXPECT_EQ(av_channel_layout_compare(&c[0], &nine), 0);
  for (std::size_t i = 1; i < c.size(); ++i) EXPECT_LT(c[i].nb_channels, 9);
  EXPECT_EQ(c.back().nb_channels, 1);
  for (AVChannelLayout& l : c) av_channel_layout_uninit(&l);
  av_channel_layout_uninit(&nine);
}

}  // namespace
}  // namespace dravik::render
