// What every command shares: options, the checks of an output path before
// any work, and the output file that appears only when complete.
#pragma once

#include <string>
#include <vector>

#include "dravik/contract/interfaces.h"
#include "placement/fit.h"
#include "placement/timeline.h"

namespace dravik::render {

// A file a command reads, and how its user named it ("A", "--audio-b").
struct NamedInput {
  std::string role;
  std::string path;  // "" when not given
};

// "-o -": the output goes to standard output and is no file.
bool IsStandardOutput(const std::string& out);
// Takes -y / --overwrite: an existing output may be replaced.
bool TakeOverwrite(std::vector<std::string>* args);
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

// Takes "--name VALUE" out of args; false when absent. Throws on a missing value.
bool TakeOption(std::vector<std::string>* args, const std::string& name, std::string* value);
bool TakeFlag(std::vector<std::string>* args, const std::string& name);
// A status as the platform writes it: 0x80004005.
std::string HexStatus(HRESULT hr);

// What the effect says about itself: plug-in type, duration, offsets.
bool QueryPlacement(IDRVideoEffectPlugin* effect, EffectPlacement* placement, std::string* error);

// Takes "--fit pad|crop|stretch" (pad when absent); false with `error` set
// for another value.
bool TakeFit(std::vector<std::string>* args, FitMode* fit, std::string* error);

// A number option; false when the text is not a finite number.
bool ParseNumber(const std::string& text, double* value);

}  // namespace dravik::render
