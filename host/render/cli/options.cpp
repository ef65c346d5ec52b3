/*
 * Handles what commands do around the real work: taking options out of the argument list, checking
 * and completing the output file, and asking an effect about its type and timing. Recognised
 * arguments are erased from the list, so what remains is what nothing has claimed yet. An output
 * goes through Begin, writing to TempPath and Commit in that order, and the destructor discards
 * whatever was not committed.
 */
#include "cli/options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "dravik/platform/com_ptr.h"
#include "dravik/platform/files.h"

namespace dravik::render {

PendingOutput::~PendingOutput() { Discard(); }

bool IsStandardOutput(const std::string& out) { return out == "-"; }

bool TakeOverwrite(std::vector<std::string>* args) {
  // Both forms are taken before the result is combined; with || on the calls themselves, a second
  // form on the same line would stay behind in args.
  const bool shortForm = TakeFlag(args, "-y");
  const bool longForm = TakeFlag(args, "--overwrite");
  return shortForm || longForm;
}

bool CheckOutput(const std::string& out, const std::vector<NamedInput>& inputs, bool overwrite,
                 std::string* error) {
  if (IsStandardOutput(out)) return true;
  platform::FileIdentity target;
  const bool exists = platform::IdentifyFile(out, &target);
  // A name ending in a separator can only be a folder, whether or not it exists.
  if ((exists && target.folder) || (!out.empty() && out.back() == '/')) {
    *error = out + " is a folder: give a file name for the output";
    return false;
  }
  if (!exists) {
    // Said now, not after the inputs were read and the effect set up.
    const std::size_t slash = out.find_last_of("/\\");
    // "out/a.mp4" gives "out" and "a.mp4" gives "."; "/a.mp4" needs its own case because substr(0,
    // 0) would give an empty name.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : out.substr(0, slash);
    platform::FileIdentity dir;
    if (!platform::IdentifyFile(folder, &dir) || !dir.folder) {
      *error = "cannot write " + out + ": there is no folder " + folder;
      return false;
    }
    return true;
  }
  // Even with -y: the input would be gone before the run could read it all.
  for (const NamedInput& in : inputs) {
    platform::FileIdentity source;
    // An input that was not given or cannot be identified is passed over here without an error.
    if (in.path.empty() || !platform::IdentifyFile(in.path, &source) || !source.SameFile(target))
      continue;
    *error = out + " is the same file as input " + in.role + " (" + in.path +
             "): give another output";
    return false;
  }
  if (!overwrite) {
    *error = out + " exists: add -y to replace it";
    return false;
  }
  return true;
}

bool PendingOutput::Begin(const std::string& target, std::string* error, bool replace) {
  m_target = target;
  m_replace = replace;
  platform::RemoveStaleTempFiles(target);
  m_temp = platform::CreateTempFileBeside(target, error);
  // An empty m_temp means nothing is pending, so Discard has nothing to do after this failure.
  if (m_temp.empty()) return false;
  platform::RemoveOnInterrupt(m_temp);
  return true;
}

bool PendingOutput::Commit(std::string* error) {
  // Renamed first: an interrupt after the rename finds no file to remove.
  if (!platform::RenameFile(m_temp, m_target, error, m_replace)) {
    // The rename's own message stays unless the target now exists, which explains the failure
    // better.
    if (!m_replace && platform::FileExists(m_target))
      *error = m_target + " appeared while this ran: add -y to replace it";
    Discard();
    return false;
  }
  platform::ClearRemoveOnInterrupt(m_temp);
  platform::ReleaseTempFile(m_temp);
  m_temp.clear();
  return true;
}

// May be called repeatedly: clearing m_temp makes later calls, and the destructor's after a
// Commit, do nothing.
void PendingOutput::Discard() {
  if (m_temp.empty()) return;
  platform::ClearRemoveOnInterrupt(m_temp);
  platform::RemoveFile(m_temp);
  platform::ReleaseTempFile(m_temp);
  m_temp.clear();
}

// Takes the first occurrence only; a repeated option stays in args. The word after the name is the
// value whatever it looks like, even another option.
bool TakeOption(std::vector<std::string>* args, const std::string& name, std::string* value) {
  for (auto it = args->begin(); it != args->end(); ++it) {
    if (*it == name) {
      if (it + 1 == args->end()) throw std::runtime_error(name + " needs a value");
      *value = *(it + 1);
      args->erase(it, it + 2);
      return true;
    }
    // rfind from position 0 tests for a prefix: "--fit=crop" gives "crop", and "--fit=" gives an
    // empty value rather than an error.
    if (it->rfind(name + "=", 0) == 0) {
      *value = it->substr(name.size() + 1);
      args->erase(it);
      return true;
    }
  }
  return false;
}

bool TakeFit(std::vector<std::string>* args, FitMode* fit, std::string* error) {
  std::string text = "pad";
  TakeOption(args, "--fit", &text);
  if (ParseFitMode(text, fit)) return true;
  *error = "--fit takes pad, crop or stretch";
  return false;
}

bool TakeFlag(std::vector<std::string>* args, const std::string& name) {
  auto it = std::find(args->begin(), args->end(), name);
  if (it == args->end()) return false;
  args->erase(it);
  return true;
}

std::string HexStatus(HRESULT hr) {
  // Ten characters and the terminating null fit easily.
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
  return buf;
}

bool QueryPlacement(IDRVideoEffectPlugin* effect, EffectPlacement* placement, std::string* error) {
  ComPtr<IDRPluginInfo> info;
  HRESULT hr = effect->QueryInterface(IID_IDRPluginInfo, info.PutVoid());
  GUID type = PluginTypeTwoClip;
  if (SUCCEEDED(hr)) hr = info->GetPluginType(&type);
  if (FAILED(hr)) {
    *error = "the effect does not tell its plug-in type (" + HexStatus(hr) + ")";
    return false;
  }
  // Any type other than the one-clip GUID counts as two-clip.
  placement->twoClip = !(type == PluginTypeOneClip);
  double d = 0, begin = 0;
  // An effect may leave the end offset unwritten; that shows as NaN.
  double end = std::nan("");
  // Each call runs only if the one before succeeded, so hr keeps the first failure and the timing
  // fields are not touched unless all three succeed.
  hr = effect->GetDuration(&d);
  if (SUCCEEDED(hr)) hr = effect->GetEffectBeginOffset(&begin);
  if (SUCCEEDED(hr)) hr = effect->GetEffectEndOffset(&end);
  if (FAILED(hr)) {
    *error = "the effect does not tell its duration and offsets (" + HexStatus(hr) + ")";
    return false;
  }
  placement->duration = d;
  placement->beginOffset = begin;
  placement->endOffset = end;
  return true;
}

bool ParseNumber(const std::string& text, double* value) {
  // strtod would stop at once at the end of an empty text, which the test below would accept as 0.
  if (text.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // "12px" stops at the p and is refused; "nan" and "1e999" are read to the end, but are not
  // finite.
  if (*end != '\0' || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

}  // namespace dravik::render
