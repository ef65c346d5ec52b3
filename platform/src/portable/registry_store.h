// The registry as the registrar edits it: keys named by their path under
// the classes root ("" is the root, "\" separates names), string values.
// Each platform keeps it in its own place: the registry file here, the
// system's registry on Windows.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "dravik/platform/com.h"

namespace dravik::platform {

class RegistryStore {
 public:
  virtual bool KeyExists(std::string_view path) = 0;
  // Opens the key, creating it and any missing parent; false when it
  // cannot be created.
  virtual bool CreateKey(std::string_view path) = 0;
  // Removes the key with everything under it, if it is there.
  virtual void DeleteTree(std::string_view path) = 0;
  // Removes the key only when no key is left under it.
  virtual void DeleteIfNoSubkeys(std::string_view path) = 0;
  // False when this store can never hold `data` as a value.
  virtual bool CanHold(std::string_view data) = 0;
  // "" names the default value. False when the value cannot be stored.
  virtual bool SetValue(std::string_view path, std::string_view name, std::string_view data) = 0;
  virtual void DeleteValue(std::string_view path, std::string_view name) = 0;

 protected:
  ~RegistryStore() = default;
};

// Runs `edit` on the registry as one unit: what it does is seen whole by
// other processes where the platform allows it. Returns the status of
// `edit`, or the registry's own failure with its message in `error`.
HRESULT EditRegistryStore(const std::function<HRESULT(RegistryStore&)>& edit, std::string* error);

}  // namespace dravik::platform
