// The video commands where the host is built without FFmpeg: they are
// listed with the others and say in one line what they need.
#include "cli/command.h"

namespace dravik::render {
namespace {

// Joined to each description at compile time, which a constant cannot be.
#define DRAVIK_VIDEO_NEEDS                                                              \
  "This build of dravik-render has no FFmpeg, which reading and writing video needs: " \
  "use the Linux build. Here: register, unregister, list, info, settings and frame "   \
  "(BMP pictures and WAV audio)."

int NeedsFfmpeg(const char* command) {
  return Fail(std::string(command) + " reads and writes video, which needs the FFmpeg build; this one has "
              "register, unregister, list, info, settings and frame (BMP and WAV)");
}

int RunRender(const Arguments&) { return NeedsFfmpeg("render"); }
int RunDemo(const Arguments&) { return NeedsFfmpeg("demo"); }

const Command kRender("render",
                      {"render EFFECT A [B] -o OUT [--set NAME=VALUE ...]",
                       "renders an effect over clips A and B (needs the FFmpeg build)",
                       "Runs EFFECT over clips A and B as a host's timeline does and writes "
                       "the result to OUT. " DRAVIK_VIDEO_NEEDS,
                       {},
                       "dravik-render render CrossFade a.mp4 b.mp4 -o out.mp4"},
                      RunRender, CommandLine::Words);
const Command kDemo("demo",
                    {"demo [--out DIR]", "renders every effect (needs the FFmpeg build)",
                     "Renders every effect into DIR/reel.mp4 and DIR/contact-sheet.png. "
                     DRAVIK_VIDEO_NEEDS,
                     {},
                     "dravik-render demo --out dravik-demo"},
                    RunDemo, CommandLine::Words);
#undef DRAVIK_VIDEO_NEEDS

}  // namespace
}  // namespace dravik::render
