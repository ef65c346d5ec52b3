// The MLT module: registers the services, hands MLT their metadata, and
// connects each to its effect's route. Everything a frame needs is fixed
// when MLT asks the service for the frame and stored with the frame, so
// the image and audio calls, which MLT may run on several threads at once,
// share nothing that changes.
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "adapters/mlt/route.h"
#include "bands/bands.h"
#include "services.h"

namespace dravik::adapters::mlt {

namespace {

constexpr const char* kJobKey = "dravik.job";
constexpr const char* kLogoFrameKey = "dravik.logo_frame";
constexpr const char* kServiceKey = "dravik.service";
constexpr const char* kLogoKey = "_dravik.logo";

void DeleteJob(void* job) { delete static_cast<Job*>(job); }

const Service* ServiceOf(mlt_properties properties) {
  return static_cast<const Service*>(mlt_properties_get_data(properties, kServiceKey, nullptr));
}

double FramesPerSecond(mlt_service service) {
  const mlt_profile profile = mlt_service_profile(service);
  const double fps = profile ? mlt_profile_fps(profile) : 0.0;
  return fps > 0.0 ? fps : 25.0;
}

// Stores the job on the frame, under a key of this service's own, and
// returns it.
Job* AttachJob(mlt_frame frame, mlt_service service, const Service& s, long position,
               long length) {
  Job* job = new (std::nothrow) Job;
  if (!job) return nullptr;
  ReadSettings(s, MLT_SERVICE_PROPERTIES(service), job);
  SetTimes(job, position, length, FramesPerSecond(service));
  mlt_properties unique = mlt_frame_unique_properties(frame, service);
  mlt_properties_set_data(unique, kJobKey, job, sizeof(Job), DeleteJob, nullptr);
  return job;
}

const Job* JobOf(mlt_frame frame, mlt_service service) {
  mlt_properties unique = mlt_frame_get_unique_properties(frame, service);
  return unique ? static_cast<const Job*>(mlt_properties_get_data(unique, kJobKey, nullptr))
                : nullptr;
}

// The frames whose video step runs now, on any of MLT's threads.
std::atomic<int> g_framesInFlight{0};

// MLT renders frames on several threads at once where its consumer's
// real_time is below -1 (or above 1), which a transition or filter is not
// told: it sees it as a frame that starts while another runs. Such a frame
// takes one band, so that MLT's threads and the bands' do not oversubscribe
// the cores, unless DRAVIK_THREADS asks for bands.
void RunStep(const Job& job, const uint8_t* a, const uint8_t* b, uint8_t* out, int w, int h) {
  const bool others = g_framesInFlight.fetch_add(1, std::memory_order_relaxed) > 0;
  {
    std::optional<bands::OneBandPerFrame> oneBand;
    if (others && !bands::ThreadCountFromEnvironment()) oneBand.emplace();
    Video(job, a, b, out, w, h);
  }
  g_framesInFlight.fetch_sub(1, std::memory_order_relaxed);
}

// Runs the video route on clip A's image, with clip B's (or the logo's)
// image asked for at A's size.
int RunVideo(const Job& job, mlt_frame a, mlt_frame b, uint8_t** image, mlt_image_format* format,
             int* width, int* height) {
  *format = mlt_image_rgb;
  int error = mlt_frame_get_image(a, image, format, width, height, 1);
  if (error) return error;
  if (*format != mlt_image_rgb || *width <= 0 || *height <= 0) return 0;
  const int w = *width;
  const int h = *height;
  uint8_t* bImage = nullptr;
  if (b) {
    mlt_image_format bFormat = mlt_image_rgb;
    int bw = w;
    int bh = h;
    error = mlt_frame_get_image(b, &bImage, &bFormat, &bw, &bh, 0);
    // A clip B that cannot give a frame of A's size and layout leaves A.
    if (error || !bImage || bFormat != mlt_image_rgb || bw != w || bh != h) return 0;
  }
  uint8_t* out = *image;
  const int size = 3 * w * h;
  if (WritesApart(job.effect)) {
    out = static_cast<uint8_t*>(mlt_pool_alloc(size));
    if (!out) return 1;
  }
  RunStep(job, *image, bImage, out, w, h);
  if (out != *image) {
    // The frame takes the new image; A's own goes with the frame's old one.
    mlt_frame_set_image(a, out, size, mlt_pool_release);
    *image = out;
  }
  return 0;
}

// The audio of a filter: its frame's block, in place.
int RunFilterAudio(const Job& job, mlt_frame frame, void** buffer, mlt_audio_format* format,
                   int* frequency, int* channels, int* samples) {
  *format = mlt_audio_s16;
  const int error = mlt_frame_get_audio(frame, buffer, format, frequency, channels, samples);
  if (error || *format != mlt_audio_s16 || !*buffer || *samples <= 0 || *channels <= 0) {
    return error;
  }
  auto* block = static_cast<std::int16_t*>(*buffer);
  Audio(job, block, nullptr, block,
        static_cast<std::size_t>(*samples) * static_cast<std::size_t>(*channels));
  return 0;
}

// ---- Transitions --------------------------------------------------------

int TransitionImage(mlt_frame a, uint8_t** image, mlt_image_format* format, int* width,
                    int* height, int writable) {
  mlt_frame b = mlt_frame_pop_frame(a);
  auto transition = static_cast<mlt_transition>(mlt_frame_pop_service(a));
  const Job* job = JobOf(a, MLT_TRANSITION_SERVICE(transition));
  if (!job) return mlt_frame_get_image(a, image, format, width, height, writable);
  return RunVideo(*job, a, b, image, format, width, height);
}

// MLT takes a multitrack's sound from its top track that has any, which is
// clip B's, so the transition's audio step runs on clip B's frame: clip
// B's block is the output, clip A's is asked for in its format, and
// samples that A lacks count as silence.
int TransitionAudio(mlt_frame b, void** buffer, mlt_audio_format* format, int* frequency,
                    int* channels, int* samples) {
  auto a = static_cast<mlt_frame>(mlt_frame_pop_audio(b));
  auto transition = static_cast<mlt_transition>(mlt_frame_pop_audio(b));
  const Job* job = JobOf(a, MLT_TRANSITION_SERVICE(transition));
  if (!job) return mlt_frame_get_audio(b, buffer, format, frequency, channels, samples);
  if (!AudioReadsB(job->effect)) {
    // The watermark's sound is clip A's as it is.
    return mlt_frame_get_audio(a, buffer, format, frequency, channels, samples);
  }
  *format = mlt_audio_s16;
  const int error = mlt_frame_get_audio(b, buffer, format, frequency, channels, samples);
  if (error || *format != mlt_audio_s16 || !*buffer || *samples <= 0 || *channels <= 0) {
    return error;
  }
  const std::size_t count =
      static_cast<std::size_t>(*samples) * static_cast<std::size_t>(*channels);
  std::vector<std::int16_t> aBlock(count, 0);
  void* aBuffer = nullptr;
  mlt_audio_format aFormat = mlt_audio_s16;
  int aFrequency = *frequency;
  int aChannels = *channels;
  int aSamples = *samples;
  if (mlt_frame_get_audio(a, &aBuffer, &aFormat, &aFrequency, &aChannels, &aSamples) == 0 &&
      aBuffer && aFormat == mlt_audio_s16 && aChannels == *channels && aSamples > 0) {
    const std::size_t have = std::min(count, static_cast<std::size_t>(aSamples) *
                                                 static_cast<std::size_t>(aChannels));
    std::memcpy(aBlock.data(), aBuffer, have * sizeof(std::int16_t));
  }
  auto* out = static_cast<std::int16_t*>(*buffer);
  Audio(*job, aBlock.data(), out, out, count);
  return 0;
}

mlt_frame TransitionProcess(mlt_transition transition, mlt_frame a, mlt_frame b) {
  mlt_service service = MLT_TRANSITION_SERVICE(transition);
  const Service* s = ServiceOf(MLT_SERVICE_PROPERTIES(service));
  if (!s) return a;
  const Job* job = AttachJob(a, service, *s, mlt_transition_get_position(transition, a),
                             mlt_transition_get_length(transition));
  if (!job) return a;
  mlt_frame_push_service(a, transition);
  mlt_frame_push_frame(a, b);
  mlt_frame_push_get_image(a, TransitionImage);
  mlt_frame_push_audio(b, transition);
  mlt_frame_push_audio(b, a);
  mlt_frame_push_audio(b, reinterpret_cast<void*>(TransitionAudio));
  return a;
}

// ---- Filters ------------------------------------------------------------

// The watermark filter's logo: a producer made from the `resource`
// property, kept with the filter and remade when the resource changes.
// Its own lock, since MLT may already hold the filter's while it asks for
// a frame.
struct Logo {
  std::mutex lock;
  mlt_producer producer = nullptr;
  std::string resource;

  ~Logo() {
    if (producer) mlt_producer_close(producer);
  }
};

void DeleteLogo(void* logo) { delete static_cast<Logo*>(logo); }

// The logo's frame for this position of the filter, or none.
mlt_frame LogoFrame(mlt_filter filter, long position) {
  mlt_properties properties = MLT_FILTER_PROPERTIES(filter);
  auto* logo = static_cast<Logo*>(mlt_properties_get_data(properties, kLogoKey, nullptr));
  const char* resource = mlt_properties_get(properties, "resource");
  if (!logo || !resource || !*resource) return nullptr;
  std::lock_guard<std::mutex> hold(logo->lock);
  if (!logo->producer || logo->resource != resource) {
    if (logo->producer) mlt_producer_close(logo->producer);
    logo->producer =
        mlt_factory_producer(mlt_service_profile(MLT_FILTER_SERVICE(filter)), nullptr, resource);
    logo->resource = resource;
  }
  if (!logo->producer) return nullptr;
  mlt_frame frame = nullptr;
  mlt_producer_seek(logo->producer, position);
  if (mlt_service_get_frame(MLT_PRODUCER_SERVICE(logo->producer), &frame, 0) != 0) return nullptr;
  return frame;
}

int FilterImage(mlt_frame frame, uint8_t** image, mlt_image_format* format, int* width,
                int* height, int writable) {
  auto filter = static_cast<mlt_filter>(mlt_frame_pop_service(frame));
  mlt_service service = MLT_FILTER_SERVICE(filter);
  const Job* job = JobOf(frame, service);
  if (!job) return mlt_frame_get_image(frame, image, format, width, height, writable);
  mlt_frame logo = nullptr;
  if (job->effect == Effect::kWatermark) {
    logo = static_cast<mlt_frame>(
        mlt_properties_get_data(mlt_frame_get_unique_properties(frame, service), kLogoFrameKey,
                                nullptr));
    // Without a logo the frame passes unchanged.
    if (!logo) return mlt_frame_get_image(frame, image, format, width, height, writable);
  }
  return RunVideo(*job, frame, logo, image, format, width, height);
}

int FilterAudio(mlt_frame frame, void** buffer, mlt_audio_format* format, int* frequency,
                int* channels, int* samples) {
  auto filter = static_cast<mlt_filter>(mlt_frame_pop_audio(frame));
  const Job* job = JobOf(frame, MLT_FILTER_SERVICE(filter));
  if (!job) return mlt_frame_get_audio(frame, buffer, format, frequency, channels, samples);
  return RunFilterAudio(*job, frame, buffer, format, frequency, channels, samples);
}

mlt_frame FilterProcess(mlt_filter filter, mlt_frame frame) {
  mlt_service service = MLT_FILTER_SERVICE(filter);
  const Service* s = ServiceOf(MLT_SERVICE_PROPERTIES(service));
  if (!s) return frame;
  const long position = mlt_filter_get_position(filter, frame);
  const Job* job = AttachJob(frame, service, *s, position, mlt_filter_get_length2(filter, frame));
  if (!job) return frame;
  if (job->effect == Effect::kWatermark) {
    if (mlt_frame logo = LogoFrame(filter, position)) {
      mlt_properties_set_data(mlt_frame_unique_properties(frame, service), kLogoFrameKey, logo, 0,
                              reinterpret_cast<mlt_destructor>(mlt_frame_close), nullptr);
    }
  }
  mlt_frame_push_service(frame, filter);
  mlt_frame_push_get_image(frame, FilterImage);
  if (AudioChangesA(s->effect)) {
    mlt_frame_push_audio(frame, filter);
    mlt_frame_push_audio(frame, reinterpret_cast<void*>(FilterAudio));
  }
  return frame;
}

// ---- Construction and metadata ------------------------------------------

void* Create(mlt_profile profile, mlt_service_type type, const char* id, const void* arg) {
  const Service* s = FindService(type, id);
  if (!s) return nullptr;
  const char* text = static_cast<const char*>(arg);
  if (type == mlt_service_transition_type) {
    mlt_transition transition = mlt_transition_new();
    if (!transition) return nullptr;
    mlt_properties properties = MLT_TRANSITION_PROPERTIES(transition);
    mlt_properties_set_data(properties, kServiceKey, const_cast<Service*>(s), 0, nullptr, nullptr);
    SetDefaults(*s, properties);
    if (text && s->argument) mlt_properties_set(properties, s->argument, text);
    transition->process = TransitionProcess;
    return transition;
  }
  mlt_filter filter = mlt_filter_new();
  if (!filter) return nullptr;
  mlt_properties properties = MLT_FILTER_PROPERTIES(filter);
  mlt_properties_set_data(properties, kServiceKey, const_cast<Service*>(s), 0, nullptr, nullptr);
  SetDefaults(*s, properties);
  if (s->effect == Effect::kWatermark) {
    if (text && s->argument) mlt_properties_set(properties, s->argument, text);
    Logo* logo = new (std::nothrow) Logo;
    if (!logo) {
      mlt_filter_close(filter);
      return nullptr;
    }
    mlt_properties_set_data(properties, kLogoKey, logo, 0, DeleteLogo, nullptr);
  }
  filter->process = FilterProcess;
  return filter;
}

// The metadata files lie beside this module, wherever it was loaded from.
std::string ModuleFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&ModuleFolder), &info) || !info.dli_fname) return ".";
  std::string path = info.dli_fname;
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

mlt_properties Metadata(mlt_service_type, const char*, void* file) {
  const std::string path = ModuleFolder() + "/" + static_cast<const char*>(file);
  return mlt_properties_parse_yaml(path.c_str());
}

}  // namespace

}  // namespace dravik::adapters::mlt

extern "C" __attribute__((visibility("default"))) MLT_REPOSITORY {
  using namespace dravik::adapters::mlt;
  for (const Service& s : Services()) {
    MLT_REGISTER(s.type, s.id, Create);
    MLT_REGISTER_METADATA(s.type, s.id, Metadata, const_cast<char*>(s.metadata.c_str()));
  }
}
