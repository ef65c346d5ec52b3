// Everything a late-binding client can read from a type library, one answer
// a line, through ITypeLib and ITypeInfo only: the same text comes from any
// loader, so one table of expected lines holds every platform's loader to
// the same answers.
#pragma once

#include <string>
#include <vector>

#include "dravik/platform/typelib.h"

namespace dravik::testing {

// The library's attributes, then each type in library order: its own view,
// and for a dual interface the paired view behind GetRefTypeOfImplType(-1).
// A failed call shows as its status code in place of its answer.
std::vector<std::string> DumpTypeLib(ITypeLib* lib);

// The lines of an expected table that apply to a build whose pointers are
// `pointerBits` wide. A line "64| text" or "32| text" applies to that width
// only; blank lines and lines starting with '#' are left out.
std::vector<std::string> ExpectedLines(const std::string& table, int pointerBits);

}  // namespace dravik::testing
