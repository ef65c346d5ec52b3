// The registrar: parses and runs registration scripts.
#include "dravik/platform/registrar.h"

#include "dravik/platform/registry.h"

namespace dravik::platform {

namespace {
// Kept per thread, so a failure on one thread does not replace the text another is about to read;
// empty until a script was run there.
thread_local std::string t_lastError;
}

HRESULT RunRegistrarScript(std::string_view script, bool registering,
                           const std::vector<std::pair<std::string, std::string>>& replacements) {
  t_lastError = "the registrar is not available yet";
  return E_NOTIMPL;
}

std::string LastRegistrarError() { return t_lastError; }

}  // namespace dravik::platform
