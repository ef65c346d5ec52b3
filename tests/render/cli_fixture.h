// What the dravik-render command-line suites share: a temporary folder with
// short clips made from FFmpeg's test sources, running the host as a user
// does, and decoding what it wrote.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "media/clip_source.h"
#include "media/media_io.h"

extern char** environ;

namespace dravik::render {

namespace fs = std::filesystem;

// A file's bytes ("" when it cannot be read).
inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct Result {
  int status;
  std::string err;
};

class RenderCliFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::random_device rd;
    s_dir = fs::temp_directory_path() / ("render-cli-" + std::to_string(rd()));
    fs::create_directories(s_dir);
    // Short lossless clips: solid colours (so blends can be checked to the
    // byte), a test pattern with sound, and one without sound.
    MakeClip("red.mkv", "color=c=0xC02010", "sine=frequency=440:sample_rate=48000", 64, 48, {30, 1}, 90);
    MakeClip("blue.mkv", "color=c=0x1040E0", "", 64, 48, {30, 1}, 90);
    MakeClip("small25.mkv", "testsrc2", "sine=frequency=220:sample_rate=48000", 32, 24, {25, 1}, 75);
    MakeClip("short.mkv", "testsrc2", "", 64, 48, {30, 1}, 30);
    MakeClip("empty.mkv", "testsrc2", "", 64, 48, {30, 1}, 0);
    std::ofstream(Path("garbage.mp4")) << "this is no video at all, only some text";
    std::string error;
    ASSERT_TRUE(WriteWav(Path("tone.wav"), std::vector<std::int16_t>(9600, 100), {48000, 2}, &error)) << error;
  }
  static void TearDownTestSuite() { fs::remove_all(s_dir); }

  static std::string Path(const std::string& name) { return (s_dir / name).string(); }

  static void MakeClip(const std::string& name, const std::string& video, const std::string& audio,
                       int w, int h, Rational fps, std::int64_t frames) {
    SourceSpec spec;
    spec.video = video;
    spec.audio = audio;
    spec.width = w;
    spec.height = h;
    spec.fps = fps;
    spec.frames = frames;
    OutputOptions lossless;
    lossless.codec = "ffv1";
    std::string error;
    ASSERT_TRUE(WriteSourceClip(Path(name), name, spec, lossless, &error)) << error;
  }

  // Runs dravik-render with the registry in the test's own directory;
  // `env` holds further assignments ("NAME='value' ...").
  static Result Run(const std::string& args, const std::string& env = "") {
    const std::string errFile = Path("stderr.txt");
    const std::string cmd = "DRAVIK_REGISTRY='" + Path("registry.reg") + "' " + env + " '" DRAVIK_RENDER_PATH
                            "' " + args + " --quiet 2>'" + errFile + "' >/dev/null";
    const int raw = std::system(cmd.c_str());
    std::ifstream in(errFile);
    std::stringstream ss;
    ss << in.rdbuf();
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw), ss.str()};
  }
  static Result RunFrame(const std::string& args) { return Run("frame " + args); }

  static bool NoLeftovers() {
    for (const auto& e : fs::directory_iterator(s_dir))
      if (e.path().extension() == ".part") return false;
    return true;
  }

  // All frames of a clip, in the host's layout, and its audio.
  struct Decoded {
    ClipInfo info;
    std::vector<std::vector<std::uint8_t>> frames;
    std::vector<std::int16_t> audio;
  };
  static Decoded Decode(const std::string& name) {
    Decoded d;
    std::string error;
    auto clip = ClipReader::Open(Path(name), &error);
    EXPECT_TRUE(clip) << error;
    if (!clip) return d;
    d.info = clip->Info();
    clip->Configure(d.info.fps, AudioFormat{});
    FrameConverter conv;
    const std::int64_t n = clip->FramesAt(d.info.fps, 5);
    for (std::int64_t i = 0; i < n; ++i) {
      const AVFrame* f = nullptr;
      EXPECT_TRUE(clip->NextVideo(&f, &error)) << error;
      d.frames.emplace_back(static_cast<std::size_t>(3) * d.info.width * d.info.height);
      conv.ToBgr(f, d.frames.back().data(), d.info.width, d.info.height);
    }
    const std::int64_t samples = SamplesBefore(n, 48000, d.info.fps);
    d.audio.resize(static_cast<std::size_t>(samples) * 2);
    EXPECT_TRUE(clip->ReadAudio(d.audio.data(), samples, &error)) << error;
    return d;
  }

  static inline fs::path s_dir;
};

// dravik-render started in the background with the stand-in module, which
// waits inside the span until the test opens its gate.
class WaitingRun {
 public:
  // Standard error goes to `errFile` ("": nowhere).
  WaitingRun(const std::string& registry, const std::string& gate, const std::vector<std::string>& args,
             const std::string& errFile = "")
      : m_gate(gate) {
    std::vector<std::string> env = {"DRAVIK_REGISTRY=" + registry,
                                    std::string("DRAVIK_MODULE=") + DRAVIK_HOLDING_EFFECT_PATH,
                                    "DRAVIK_HOLDING_EFFECT=wait", "DRAVIK_HOLDING_GATE=" + gate};
    for (char** e = environ; *e; ++e) env.push_back(*e);
    std::vector<std::string> argv = {DRAVIK_RENDER_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back("--quiet");
    std::vector<char*> argp, envp;
    for (std::string& a : argv) argp.push_back(a.data());
    for (std::string& e : env) envp.push_back(e.data());
    argp.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.empty() ? "/dev/null" : errFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&m_pid, argp[0], &actions, nullptr, argp.data(), envp.data()) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~WaitingRun() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
  }
  // True once the run is inside the span, its output file begun (a bound
  // keeps a run that never gets there from hanging the suite).
  bool WaitInsideSpan() const {
    for (int i = 0; i < 12000 && m_pid > 0; ++i) {
      if (fs::exists(m_gate + ".waiting")) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // Lets it finish; its exit status.
  int Finish() {
    std::ofstream(m_gate) << "go";
    return Reap();
  }
  pid_t Pid() const { return m_pid; }
  // Sends `sig` (the run goes on).
  void Signal(int sig) const { ::kill(m_pid, sig); }
  // Lets it go on and waits for its end.
  void Open() const { std::ofstream(m_gate) << "go"; }
  int Kill() {
    ::kill(m_pid, SIGKILL);
    return Reap();
  }

 private:
  int Reap() {
    int raw = 0;
    ::waitpid(m_pid, &raw, 0);
    m_pid = -1;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  }
  std::string m_gate;
  pid_t m_pid = -1;
};

inline int Blend(int a, int b, float p) {
  return static_cast<int>(static_cast<double>(b) * p + static_cast<double>(a) * (1.0 - static_cast<double>(p)));
}

}  // namespace dravik::render
