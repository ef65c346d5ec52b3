// What writing an output does to the file system around it: through a
// symbolic link the link's target is written and the link kept, a replaced
// file keeps its permissions, and any legal name can be written although
// the temporary file beside it carries a longer one.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "cli_fixture.h"

namespace dravik::render {
namespace {

class RenderReplace : public RenderCliFixture {
 protected:
  static Result FadeInto(const std::string& out, const std::string& extra = " -y") {
    return Run("render FadeIn " + Path("short.mkv") + " --set duration=0.5 --codec ffv1 -o '" + out + "'" + extra);
  }
  static mode_t Mode(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }
};

TEST_F(RenderReplace, ThroughALinkTheTargetIsWrittenAndTheLinkKept) {
  fs::create_directories(Path("real"));
  const struct {
    const char* name;
    std::vector<std::pair<const char*, const char*>> links;  // link -> what it names
    const char* target;  // where the output must land
    bool targetExists;
  } cases[] = {
      {"one link", {{"linked.mkv", "real/target.mkv"}}, "real/target.mkv", true},
      {"a chain", {{"chain1.mkv", "chain2.mkv"}, {"chain2.mkv", "real/chained.mkv"}}, "real/chained.mkv", true},
      {"an absolute link", {{"absolute.mkv", nullptr}}, "real/absolute-target.mkv", true},
      {"a missing target", {{"dangling.mkv", "real/new.mkv"}}, "real/new.mkv", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = Path(c.target);
    if (c.targetExists) std::ofstream(target) << "the file the link names";
    for (const auto& [link, to] : c.links) {
      fs::remove(Path(link));
      fs::create_symlink(to ? fs::path(to) : fs::path(target), Path(link));
    }
    const std::string first = c.links.front().first;
    const Result r = FadeInto(Path(first));
    ASSERT_EQ(r.status, 0) << r.err;
    for (const auto& [link, to] : c.links) EXPECT_TRUE(fs::is_symlink(Path(link))) << link;
    EXPECT_EQ(Decode(c.target).frames.size(), 30u);
    EXPECT_TRUE(NoLeftovers());
    for (const auto& e : fs::directory_iterator(Path("real"))) EXPECT_NE(e.path().extension(), ".part");
  }
  // Without -y an existing target is still refused through the link.
  std::ofstream(Path("real/target.mkv")) << "kept";
  const Result refused = FadeInto(Path("linked.mkv"), "");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(ReadAll(Path("real/target.mkv")), "kept");
}

TEST_F(RenderReplace, AReplacedFileKeepsItsPermissions) {
  for (const mode_t mode : {0640, 0600, 0664, 0755}) {
    SCOPED_TRACE(mode);
    const std::string out = Path("moded.mkv");
    std::ofstream(out) << "older";
    ASSERT_EQ(::chmod(out.c_str(), mode), 0);
    ASSERT_EQ(FadeInto(out).status, 0);
    EXPECT_EQ(Mode(out), mode);
    EXPECT_EQ(Decode("moded.mkv").frames.size(), 30u);
  }
  // A new file gets what the user's mask leaves of 0666.
  fs::remove(Path("fresh.mkv"));
  const mode_t mask = ::umask(022);
  ASSERT_EQ(FadeInto(Path("fresh.mkv")).status, 0);
  ::umask(mask);
  EXPECT_EQ(Mode(Path("fresh.mkv")), 0644u);
}

TEST_F(RenderReplace, NamesUpToTheLongestAreWritten) {
  // 255 bytes is the longest name; the temporary's would pass it.
  for (const std::size_t length : {230u, 242u, 243u, 250u, 255u}) {
    SCOPED_TRACE(length);
    const std::string name = std::string(length - 4, 'n') + ".mkv";
    const Result r = FadeInto(Path(name), "");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Decode(name).frames.size(), 30u);
    // Again, replacing it, with a killed run's leftover beside it.
    std::ofstream(Path("." + name.substr(0, std::min<std::size_t>(name.size(), 242)) + ".abc123.part"))
        << "left by a killed run";
    EXPECT_EQ(FadeInto(Path(name)).status, 0);
    EXPECT_TRUE(NoLeftovers());
    fs::remove(Path(name));
  }
  // Characters of several bytes are not cut in two.
  std::string wide;
  while (wide.size() + 2 + 4 <= 255) wide += "\xC3\xA9";  // é
  const Result r = FadeInto(Path(wide + ".mkv"), "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(NoLeftovers());
}

}  // namespace
}  // namespace dravik::render
