// The module's objects: the platform's object base with the module lock as
// the policy, so that each live object holds one lock on the module.
#pragma once

#include "dravik/framework/module_state.h"
#include "dravik/platform/object.h"

namespace dravik {

// Counts references and holds one module lock from construction to
// destruction, so DllCanUnloadNow refuses while any object lives.
class ModuleLock : public NoModuleLock {
 public:
  ModuleLock() { LockModule(); }
  ~ModuleLock() { UnlockModule(); }
  ModuleLock(const ModuleLock&) = delete;
  ModuleLock& operator=(const ModuleLock&) = delete;
};

// A module object answering Entries, in that order, the first being its
// identity.
template <class Derived, class... Entries>
using ModuleImplements = ObjectImpl<ModuleLock, Derived, Entries...>;

}  // namespace dravik
