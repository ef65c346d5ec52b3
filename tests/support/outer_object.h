// An outer object that aggregates a class, on the test's stack: it owns the
// inner identity, passes every other question to it, and counts the
// references the inner interfaces hand to it.
#pragma once

#include <optional>

#include "dravik/platform/object.h"

namespace dravik::testing {

class OuterPart : public Implements<OuterPart, IUnknown> {
 public:
  std::optional<HRESULT> OnQuery(REFIID iid, void** out) {
    if (iid == IID_IUnknown) return std::nullopt;
    return inner ? inner->QueryInterface(iid, out) : E_NOINTERFACE;
  }

  IUnknown* inner = nullptr;
};

// Starts with the test's own reference.
using OuterObject = OwnedObject<OuterPart>;

}  // namespace dravik::testing
