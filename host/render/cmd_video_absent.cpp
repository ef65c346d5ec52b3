// The video commands where the host is built without FFmpeg: they are
// listed with the others and say in one line what they need.
#include "command.h"

namespace dravik::render {
namespace {

int NeedsFfmpeg(const char* command) {
  return Fail(std::string(command) + " reads and writes video, which needs the FFmpeg build; this one has "
              "register, unregister, list, info, settings and frame (BMP and WAV)");
}

int RunRender(const std::vector<std::string>&) { return NeedsFfmpeg("render"); }
int RunDemo(const std::vector<std::string>&) { return NeedsFfmpeg("demo"); }

const Command kRender("render", "render EFFECT A B -o OUT [--set NAME=VALUE ...]",
                      "renders an effect over clips A and B (needs the FFmpeg build)", RunRender);
const Command kDemo("demo", "demo [--out DIR]", "renders every effect (needs the FFmpeg build)", RunDemo);

}  // namespace
}  // namespace dravik::render
