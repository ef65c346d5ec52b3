// What every command shares: options, and the output file that appears
// only when complete.
#pragma once

#include <string>
#include <vector>

#include "dravik/framework/interfaces.h"

namespace dravik::render {

// A temporary file beside the target, renamed into place by Commit and
// removed otherwise (also when the process is interrupted).
class PendingOutput {
 public:
  PendingOutput() = default;
  ~PendingOutput();
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;
  bool Begin(const std::string& target, std::string* error);
  const std::string& TempPath() const { return m_temp; }
  bool Commit(std::string* error);
  void Discard();

 private:
  std::string m_target, m_temp;
};

// Takes "--name VALUE" out of args; false when absent. Throws on a missing value.
bool TakeOption(std::vector<std::string>* args, const std::string& name, std::string* value);
bool TakeFlag(std::vector<std::string>* args, const std::string& name);
// A status as the platform writes it: 0x80004005.
std::string HexStatus(HRESULT hr);

// A number option; false when the text is not a finite number.
bool ParseNumber(const std::string& text, double* value);

}  // namespace dravik::render
