// Dialog templates in resource-script syntax (DIALOG, DIALOGEX and DLGINIT
// blocks), parsed as the resource compilers read them, and the dialog units
// they are measured in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dravik/platform/runtime.h"

namespace dravik::platform {

struct DialogControlTemplate {
  int id = -1;
  std::string className;  // "Button", "Edit", "Static", "ComboBox", ...
  std::string text;
  DWORD style = 0;        // WS_CHILD and WS_VISIBLE included
  DWORD exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
};

struct DialogTemplate {
  bool extended = false;  // DIALOGEX
  DWORD style = 0;
  DWORD exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  std::string caption;
  std::string fontFace;
  int fontPoints = 0;
  std::vector<DialogControlTemplate> controls;  // template order = tab order
};

// One record of a dialog-init list: a message sent to a control when the
// dialog is initialised, with its data (0x403 adds a string to a list).
struct DialogInitRecord {
  int controlId = 0;
  UINT message = 0;
  std::string data;  // bytes, including the string's terminating zero
};

// Parses the DIALOG or DIALOGEX block with the identifier `id` out of a
// resource script; false with `error` set when it has none or is malformed.
DRAVIK_PLATFORM_API bool ParseDialogTemplate(std::string_view script, unsigned id,
                                             DialogTemplate* out, std::string* error);
// Parses the DLGINIT block with the identifier `id`; an absent block is an
// empty list (true), a malformed one false with `error` set.
DRAVIK_PLATFORM_API bool ParseDialogInit(std::string_view script, unsigned id,
                                         std::vector<DialogInitRecord>* out, std::string* error);

// Dialog base units of a template's font, in pixels at 96 dpi.
struct DialogBaseUnits {
  int cx;
  int cy;
};
DRAVIK_PLATFORM_API DialogBaseUnits BaseUnitsForFont(std::string_view face, int points);
// a * b / c rounded half away from zero; -1 when c is 0.
DRAVIK_PLATFORM_API int MulDiv(int a, int b, int c);

}  // namespace dravik::platform
