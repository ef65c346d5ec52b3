// The outputs every command writes: their paths checked before any work,
// and the file that appears only when complete.
#pragma once

#include <string>
#include <vector>

namespace dravik::render {

// A file a command reads, and how its user named it ("A", "--audio-b").
struct NamedInput {
  std::string role;
  std::string path;  // "" when not given
};

// "-o -": the output goes to standard output and is no file.
bool IsStandardOutput(const std::string& out);
// Checks an output path before any work: it names no folder, is none of
// `inputs` (the same file through any path or link), and is no existing file
// unless `overwrite`. Standard output passes. False with one line in `error`.
bool CheckOutput(const std::string& out, const std::vector<NamedInput>& inputs, bool overwrite,
                 std::string* error);

// A temporary file beside the target, renamed into place by Commit and
// removed otherwise (also when the process is interrupted). Begin first
// removes what killed runs left there.
class PendingOutput {
 public:
  PendingOutput() = default;
  ~PendingOutput();
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;
  // Without `replace`, Commit fails when the target appeared meanwhile
  // (another program or run made it), leaving that file as it is.
  bool Begin(const std::string& target, std::string* error, bool replace = true);
  const std::string& TempPath() const { return m_temp; }
  bool Commit(std::string* error);
  void Discard();

 private:
  std::string m_target, m_temp;
  bool m_replace = true;
};

}  // namespace dravik::render
