#include "cli/output_file.h"

#include "dravik/platform/files.h"

namespace dravik::render {

PendingOutput::~PendingOutput() { Discard(); }

bool IsStandardOutput(const std::string& out) { return out == "-"; }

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
  // Through a link its target is written, beside which the temporary
  // stands so that the rename stays one step; the link stays a link.
  m_target = platform::FollowLinks(target);
  m_replace = replace;
  platform::RemoveStaleTempFiles(target);
  m_temp = platform::CreateTempFileBeside(target, error);
  if (m_temp.empty()) return false;
  platform::RemoveOnInterrupt(m_temp);
  return true;
}

bool PendingOutput::Commit(std::string* error) {
  // Renamed first: an interrupt after the rename finds no file to remove.
  if (!platform::RenameFile(m_temp, m_target, error, m_replace)) {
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

void PendingOutput::Discard() {
  if (m_temp.empty()) return;
  platform::ClearRemoveOnInterrupt(m_temp);
  platform::RemoveFile(m_temp);
  platform::ReleaseTempFile(m_temp);
  m_temp.clear();
}

}  // namespace dravik::render
