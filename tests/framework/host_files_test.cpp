// A host's output files, the same suite on every platform: what file a path
// names, and the temporary file beside an output, which a running host holds
// and which a killed one leaves for the next run to remove.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "dravik/platform/files.h"
#include "temp_dir.h"

namespace dravik {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(HostFiles, OneFileHasOneIdentityUnderEveryName) {
  TempDir dir{"host-files"};
  { std::ofstream(dir.File("a.txt")) << "a"; }
  { std::ofstream(dir.File("b.txt")) << "b"; }
  fs::create_hard_link(dir.File("a.txt"), dir.File("a-link.txt"));
  fs::create_directories(dir.File("sub"));
  platform::FileIdentity a, b, link, dotted, sub, missing;
  ASSERT_TRUE(platform::IdentifyFile(dir.File("a.txt"), &a));
  ASSERT_TRUE(platform::IdentifyFile(dir.File("b.txt"), &b));
  ASSERT_TRUE(platform::IdentifyFile(dir.File("a-link.txt"), &link));
  ASSERT_TRUE(platform::IdentifyFile((dir.path / "sub" / ".." / "a.txt").string(), &dotted));
  ASSERT_TRUE(platform::IdentifyFile(dir.File("sub"), &sub));
  EXPECT_FALSE(platform::IdentifyFile(dir.File("none.txt"), &missing));
  EXPECT_TRUE(a.SameFile(link));
  EXPECT_TRUE(a.SameFile(dotted));
  EXPECT_FALSE(a.SameFile(b));
  EXPECT_FALSE(a.folder);
  EXPECT_TRUE(sub.folder);
}

TEST(HostFiles, OnlyATemporaryFileNobodyHoldsIsRemoved) {
  TempDir dir{"host-files"};
  const std::string target = dir.File("out.mkv");
  std::string error;
  const std::string held = platform::CreateTempFileBeside(target, &error);
  ASSERT_FALSE(held.empty()) << error;
  // Given up without being removed, as a killed run leaves its file.
  const std::string left = platform::CreateTempFileBeside(target, &error);
  ASSERT_FALSE(left.empty()) << error;
  platform::ReleaseTempFile(left);
  const std::string otherOutput = platform::CreateTempFileBeside(dir.File("other.mkv"), &error);
  ASSERT_FALSE(otherOutput.empty()) << error;
  platform::ReleaseTempFile(otherOutput);
  const std::string notOurs = dir.File(".out.mkv.notours.part");
  { std::ofstream(notOurs) << "a name the host never makes"; }

  EXPECT_EQ(platform::RemoveStaleTempFiles(target), 1);
  EXPECT_TRUE(fs::exists(held));
  EXPECT_FALSE(fs::exists(left));
  EXPECT_TRUE(fs::exists(otherOutput));
  EXPECT_TRUE(fs::exists(notOurs));

  // The held file is written by name and moved into place as a run does.
  { std::ofstream(held) << "frames"; }
  ASSERT_TRUE(platform::RenameFile(held, target, &error)) << error;
  platform::ReleaseTempFile(held);
  EXPECT_EQ(ReadAll(target), "frames");
  EXPECT_EQ(platform::RemoveStaleTempFiles(target), 0);
}

// A held temporary file moved into place without replacing: refused while
// a file is there (which stays as it was), done once the name is free.
TEST(HostFiles, AMoveWithoutReplacingLeavesAnExistingFile) {
  TempDir dir{"host-files"};
  const std::string target = dir.File("out.mkv");
  std::string error;
  const std::string held = platform::CreateTempFileBeside(target, &error);
  ASSERT_FALSE(held.empty()) << error;
  { std::ofstream(held) << "frames"; }
  { std::ofstream(target) << "made meanwhile"; }
  EXPECT_FALSE(platform::RenameFile(held, target, &error, false));
  EXPECT_EQ(error, target + " exists");
  EXPECT_EQ(ReadAll(target), "made meanwhile");
  EXPECT_EQ(ReadAll(held), "frames");
  ASSERT_TRUE(platform::RemoveFile(target));
  ASSERT_TRUE(platform::RenameFile(held, target, &error, false)) << error;
  platform::ReleaseTempFile(held);
  EXPECT_EQ(ReadAll(target), "frames");
  EXPECT_FALSE(fs::exists(held));
}

}  // namespace
}  // namespace dravik
