// The MLT module's image calls from several threads at once, as MLT's
// consumers make them: every frame's image equals the one the same frame
// gives alone. Run in this process, the module is checked by the
// sanitizer builds too.
#include <framework/mlt.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Also the number of threads, one per frame. In and out points are inclusive, so clips and
// transition run from 0 to kFrames - 1, that is 0 to 7.
constexpr int kFrames = 8;

// A tractor of two colour clips with the transition over all of them.
struct Timeline {
  // Leaves `transition` null when the factory cannot make the service, which the test checks
  // before it asks for a frame. The transition is planted from track 0 (`a`) to track 1 (`b`).
  Timeline(mlt_profile profile, const char* service, const char* property, const char* value) {
    tractor = mlt_tractor_new();
    a = mlt_factory_producer(profile, "colour", "#ff336699");
    b = mlt_factory_producer(profile, "colour", "#ffcc9933");
    mlt_properties_set_int(MLT_PRODUCER_PROPERTIES(a), "out", kFrames - 1);
    mlt_properties_set_int(MLT_PRODUCER_PROPERTIES(b), "out", kFrames - 1);
    mlt_tractor_set_track(tractor, a, 0);
    mlt_tractor_set_track(tractor, b, 1);
    transition = mlt_factory_transition(profile, service, nullptr);
    if (transition) {
      if (property) mlt_properties_set(MLT_TRANSITION_PROPERTIES(transition), property, value);
      mlt_transition_set_in_and_out(transition, 0, kFrames - 1);
      mlt_field_plant_transition(mlt_tractor_field(tractor), transition, 0, 1);
    }
  }
  ~Timeline() {
    if (transition) mlt_transition_close(transition);
    mlt_producer_close(a);
    mlt_producer_close(b);
    mlt_tractor_close(tractor);
  }

  // Frame `position` of the timeline, as MLT's producer thread gets it.
  mlt_frame Frame(int position) {
    // The seek moves the one position that the next call reads, so two threads in here could get
    // each other's frames. The caller owns the returned frame and must close it.
    mlt_producer_seek(mlt_tractor_producer(tractor), position);
    mlt_frame frame = nullptr;
    mlt_service_get_frame(mlt_tractor_service(tractor), &frame, 0);
    return frame;
  }

  mlt_tractor tractor;
  mlt_producer a, b;
  mlt_transition transition = nullptr;
};

// Copies the pixels out, since the buffer belongs to the frame and goes with it. A failed call, or
// a format other than RGB, gives an empty vector.
std::vector<std::uint8_t> Image(mlt_frame frame, int width, int height) {
  mlt_image_format format = mlt_image_rgb;
  uint8_t* image = nullptr;
  int w = width, h = height;
  if (mlt_frame_get_image(frame, &image, &format, &w, &h, 0) != 0 || !image ||
      format != mlt_image_rgb) {
    return {};
  }
  // MLT may change `w` and `h`, so the size comes from what it returned: 96 x 54 gives 15552
  // bytes.
  return std::vector<std::uint8_t>(image, image + static_cast<std::size_t>(3) * w * h);
}

// The parameter is a service name and its "pattern" value, null for a service that gets no
// property.
class MltThreads : public testing::TestWithParam<std::pair<const char*, const char*>> {
 protected:
  static void SetUpTestSuite() {
    ASSERT_NE(mlt_factory_init(DRAVIK_MLT_TEST_REPOSITORY), nullptr);
    profile = mlt_profile_init(nullptr);
    profile->width = 96;
    profile->height = 54;
  }
  static void TearDownTestSuite() {
    mlt_profile_close(profile);
    mlt_factory_close();
  }
  static mlt_profile profile;
};
mlt_profile MltThreads::profile = nullptr;

TEST_P(MltThreads, ImagesOfFramesAtOnceAreTheImagesOfFramesAlone) {
  const auto [service, pattern] = GetParam();
  Timeline timeline(profile, service, pattern ? "pattern" : nullptr, pattern);
  ASSERT_NE(timeline.transition, nullptr) << service << " is not in the repository";
  const int w = profile->width, h = profile->height;

  std::vector<std::vector<std::uint8_t>> alone(kFrames);
  for (int k = 0; k < kFrames; ++k) {
    mlt_frame frame = timeline.Frame(k);
    alone[k] = Image(frame, w, h);
    mlt_frame_close(frame);
    // Also catches the empty vector of a failed call; otherwise two failures would compare equal
    // further down.
    ASSERT_EQ(alone[k].size(), static_cast<std::size_t>(3) * w * h) << "frame " << k;
  }
  // The effect does something: its first and last frames differ.
  EXPECT_NE(alone.front(), alone.back()) << service;

  std::vector<mlt_frame> frames(kFrames);
  // All frames are fetched on this thread before any worker starts, as they share the tractor's
  // position; only the image calls overlap.
  for (int k = 0; k < kFrames; ++k) frames[k] = timeline.Frame(k);
  std::vector<std::vector<std::uint8_t>> together(kFrames);
  std::vector<std::thread> threads;
  for (int k = 0; k < kFrames; ++k) {
    // `k` is captured by value because the loop goes on changing it. Each thread writes its own
    // element of a vector that is no longer resized.
    threads.emplace_back([&, k] { together[k] = Image(frames[k], w, h); });
  }
  for (std::thread& t : threads) t.join();
  for (int k = 0; k < kFrames; ++k) {
    EXPECT_EQ(together[k], alone[k]) << service << ", frame " << k;
    mlt_frame_close(frames[k]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Transitions, MltThreads,
    testing::Values(std::pair<const char*, const char*>{"dravik.crossfade", nullptr},
                    std::pair<const char*, const char*>{"dravik.wipe", "Clockwise Dial"},
                    std::pair<const char*, const char*>{"dravik.wipe", "Checkerboard"},
                    std::pair<const char*, const char*>{"dravik.spin_in", nullptr},
                    std::pair<const char*, const char*>{"dravik.shrink_to_center", nullptr}),
    [](const testing::TestParamInfo<std::pair<const char*, const char*>>& info) {
      // The 7 skips "dravik.", and other characters become underscores because test names allow
      // only letters, digits and underscores: "dravik.wipe" with "Clockwise Dial" becomes
      // "wipe_Clockwise_Dial".
      std::string name = std::string(info.param.first + 7) + (info.param.second ? "_" : "") +
                         (info.param.second ? info.param.second : "");
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

}  // namespace
