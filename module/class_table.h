// The nine creatable classes of the module, in registration order, with
// their class objects.
#pragma once

#include <atomic>
#include <span>

#include "dravik/platform/com.h"

namespace dravik::module {

using CreateFn = HRESULT (*)(IUnknown* outer, REFIID iid, void** out);

struct ClassEntry {
  const char* name;     // "VideoCrossFade"
  const CLSID* clsid;
  CreateFn create;
  unsigned scriptId;    // its "REGISTRY" resource
};

// Rows in the order of registration and removal.
std::span<const ClassEntry> ClassTable();

// The class object of a class, made on first request and kept by the
// module until it unloads. Null only when it cannot be allocated.
IClassFactory* ClassObjectFor(const ClassEntry& entry);
// Releases the kept class objects (when the module unloads).
void ReleaseClassObjects();

}  // namespace dravik::module
