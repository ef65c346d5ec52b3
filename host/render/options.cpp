/*
 * Keeps an unfinished result out of sight and picks command-line options apart. Begin creates a
 * temporary file, which Commit moves to the target or Discard deletes; an empty m_temp means
 * nothing is pending. The option readers remove what they match from args.
 */
#include "options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "dravik/platform/files.h"

namespace dravik::render {

PendingOutput::~PendingOutput() { Discard(); }

bool PendingOutput::Begin(const std::string& target, std::string* error) {
  m_target = target;
  m_temp = platform::CreateTempFileBeside(target, error);
  if (m_temp.empty()) return false;
  platform::RemoveOnInterrupt(m_temp);
  return true;
}

bool PendingOutput::Commit(std::string* error) {
  // Renamed first: an interrupt after the rename finds no file to remove.
  if (!platform::RenameFile(m_temp, m_target, error)) {
    Discard();
    return false;
  }
  platform::ClearRemoveOnInterrupt(m_temp);
  // Emptied so that the destructor's Discard does nothing after a successful rename.
  m_temp.clear();
  return true;
}

void PendingOutput::Discard() {
  if (m_temp.empty()) return;
  platform::ClearRemoveOnInterrupt(m_temp);
  platform::RemoveFile(m_temp);
  m_temp.clear();
}

bool TakeOption(std::vector<std::string>* args, const std::string& name, std::string* value) {
  for (auto it = args->begin(); it != args->end(); ++it) {
    if (*it == name) {
      if (it + 1 == args->end()) throw std::runtime_error(name + " needs a value");
      *value = *(it + 1);
      // Only the first match is taken; a repeated option stays in args.
      args->erase(it, it + 2);
      return true;
    }
    // rfind at position 0 is a prefix test; nothing after the "=" gives an empty value and still
    // returns true.
    if (it->rfind(name + "=", 0) == 0) {
      *value = it->substr(name.size() + 1);
      args->erase(it);
      return true;
    }
  }
  return false;
}

bool TakeFlag(std::vector<std::string>* args, const std::string& name) {
  auto it = std::find(args->begin(), args->end(), name);
  if (it == args->end()) return false;
  args->erase(it);
  return true;
}

std::string HexStatus(HRESULT hr) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
  return buf;
}

bool ParseNumber(const std::string& text, double* value) {
  // On empty text strtod stops at the terminator, which would pass the check below as 0.
  if (text.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

}  // namespace dravik::render
