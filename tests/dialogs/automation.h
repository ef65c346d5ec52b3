// Stands in for the user of the dialogs: installs the layer's automation
// handlers for the life of the object and records what was shown.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dravik/platform/dialog.h"
#include "dravik/platform/dialog_automation.h"

namespace dravik::testing {

// Each handler records what it was given and then calls the test's callback, if one is set, so the
// record is kept even when nobody answers. The constructor swaps the three handlers in and keeps
// the ones they displace; the destructor puts those back. A callback is looked up at each call, so
// a test can replace it between two dialogs.
struct ScriptedUser {
  std::function<void(platform::DialogAutomation&)> onDialog;
  std::function<void(platform::ColorDialogAutomation&)> onColour;
  std::vector<std::string> messages;
  std::vector<UINT> dialogsShown;
  int colourDialogsShown = 0;
  // No colour has a high byte, so this start value cannot be mistaken for black or for any colour
  // a dialog passes in.
  COLORREF colourInitial = 0xFFFFFFFFu;
  DWORD colourFlags = 0;
  bool colourCustomOpen = false;

  ScriptedUser() {
    m_dialog = platform::SetDialogAutomation([this](platform::DialogAutomation& d) {
      dialogsShown.push_back(d.TemplateId());
      if (onDialog) onDialog(d);
    });
    m_colour = platform::SetColorDialogAutomation([this](platform::ColorDialogAutomation& c) {
      ++colourDialogsShown;
      colourInitial = c.InitialColour();
      colourFlags = c.Flags();
      colourCustomOpen = c.CustomColoursOpen();
      if (onColour) onColour(c);
    });
    m_box = platform::SetMessageBoxAutomation(
        [this](platform::MessageBoxAutomation& m) { messages.push_back(m.Text()); });
  }
  ~ScriptedUser() {
    platform::SetDialogAutomation(std::move(m_dialog));
    platform::SetColorDialogAutomation(std::move(m_colour));
    platform::SetMessageBoxAutomation(std::move(m_box));
  }
  // The installed handlers hold this object's address, so it has to stay where it was built.
  ScriptedUser(const ScriptedUser&) = delete;
  ScriptedUser& operator=(const ScriptedUser&) = delete;

 private:
  platform::DialogHandler m_dialog;
  platform::ColorDialogHandler m_colour;
  platform::MessageBoxHandler m_box;
};

}  // namespace dravik::testing
