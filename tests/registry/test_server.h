// A minimal in-process server for component-creation tests.
#pragma once

#include "dravik/platform/object.h"

struct ITestObject : IUnknown {
  virtual int STDMETHODCALLTYPE Answer() = 0;
};

inline constexpr IID IID_ITestObject = {
    0x5E1F0A10, 0x4C2B, 0x4D0E, {0x9A, 0x61, 0x2F, 0x0B, 0x7C, 0x13, 0x88, 0x01}};
// Differs from the interface's IID only in the first field, 0x5E1F0A11 against 0x5E1F0A10;
// DllGetClassObject answers any other class with CLASS_E_CLASSNOTAVAILABLE.
inline constexpr CLSID CLSID_TestObject = {
    0x5E1F0A11, 0x4C2B, 0x4D0E, {0x9A, 0x61, 0x2F, 0x0B, 0x7C, 0x13, 0x88, 0x01}};
inline constexpr int kTestAnswer = 42;

// Ties the interface type to its IID at compile time, so templates can look it up from the type
// alone.
template <> struct dravik::InterfaceId<ITestObject> {
  static constexpr const IID& value = IID_ITestObject;
};
