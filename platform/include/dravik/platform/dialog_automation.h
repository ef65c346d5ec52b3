// Dialog automation: with no display, a host or test installs handlers
// that stand in for the user of the class library's dialogs.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dravik/platform/dialog.h"

namespace dravik::platform {

// With no display, a host or test installs handlers that stand in for the
// user: each modal dialog, colour dialog and message box is handed to its
// handler while it is open. Colour dialogs and message boxes opened by the
// actions of a dialog handler reach their own handlers. Without a handler a
// dialog or colour dialog ends as cancelled and a message box as OK.

class DRAVIK_PLATFORM_API DialogAutomation {
 public:
  explicit DialogAutomation(CDialog* dialog) : m_dialog(dialog) {}

  UINT TemplateId() const;
  std::string Caption() const;
  bool Ended() const;
  INT_PTR Result() const;

  // Controls in template (tab) order; kind and style as created.
  std::vector<int> ControlIds() const;
  bool Has(int id) const;
  std::string ClassName(int id) const;
  DWORD Style(int id) const;
  std::vector<int> TabOrder() const;

  std::string Text(int id) const;
  int Check(int id) const;
  int Selection(int id) const;
  std::vector<std::string> Entries(int id) const;
  // Shown: the visible style and at least part of the control inside the
  // dialog's client area.
  bool Visible(int id) const;
  bool Enabled(int id) const;
  // Window rectangles in screen pixels; DialogRect is the dialog's own.
  RECT WindowRect(int id) const;
  RECT DialogRect() const;
  // A pixel of a control's surface, in its client coordinates.
  COLORREF Pixel(int id, int x, int y) const;
  // True with the colour when every pixel of the control's surface has it.
  bool SurfaceColour(int id, COLORREF* colour) const;

  // What a user can do. Each returns false, doing nothing, when the dialog
  // has ended or the control is missing, hidden, disabled or of a kind that
  // cannot take the action.
  bool Type(int id, std::string_view text);      // edit field or combo's edit
  bool Click(int id);                            // button or check box
  bool Choose(int id, int index);                // list entry by index
  bool Choose(int id, std::string_view entry);   // list entry by its text
  bool PressEnter();
  bool PressEscape();
  bool Close();                                  // the close box
  // Covers the dialog with another window and uncovers it.
  void Uncover();

 private:
  CDialog* m_dialog;
};

class DRAVIK_PLATFORM_API ColorDialogAutomation {
 public:
  explicit ColorDialogAutomation(CColorDialog* dialog) : m_dialog(dialog) {}
  COLORREF InitialColour() const;
  DWORD Flags() const;
  // The custom-colour part is open from the start.
  bool CustomColoursOpen() const;
  // Picks a colour and confirms it, or cancels.
  void Choose(COLORREF colour);
  void Cancel();
  bool Confirmed() const { return m_confirmed; }

 private:
  CColorDialog* m_dialog;
  bool m_confirmed = false;
};

class DRAVIK_PLATFORM_API MessageBoxAutomation {
 public:
  MessageBoxAutomation(std::string text, std::string caption, UINT type)
      : m_text(std::move(text)), m_caption(std::move(caption)), m_type(type) {}
  const std::string& Text() const { return m_text; }
  const std::string& Caption() const { return m_caption; }
  UINT Type() const { return m_type; }
  void Press(int button) { m_pressed = button; }
  int Pressed() const { return m_pressed; }

 private:
  std::string m_text;
  std::string m_caption;
  UINT m_type;
  int m_pressed = IDOK;
};

using DialogHandler = std::function<void(DialogAutomation&)>;
using ColorDialogHandler = std::function<void(ColorDialogAutomation&)>;
using MessageBoxHandler = std::function<void(MessageBoxAutomation&)>;

// Each returns the handler installed before; an empty one removes it.
DRAVIK_PLATFORM_API DialogHandler SetDialogAutomation(DialogHandler handler);
DRAVIK_PLATFORM_API ColorDialogHandler SetColorDialogAutomation(ColorDialogHandler handler);
DRAVIK_PLATFORM_API MessageBoxHandler SetMessageBoxAutomation(MessageBoxHandler handler);

// While an object of this class lives, the dialogs, colour dialogs and
// message boxes that a module opens on this thread reach the handlers
// installed here, also when the module carries its own copy of this layer
// (on Windows each module links one, so its dialogs never see a host's
// handlers): each is caught as it is created and driven through its window
// alone. A window with no handler for its kind ends as cancelled (a message
// box as OK). Where modules share this layer it has nothing to add.
class DRAVIK_PLATFORM_API ModuleDialogAutomation {
 public:
  ModuleDialogAutomation();
  ~ModuleDialogAutomation();
  ModuleDialogAutomation(const ModuleDialogAutomation&) = delete;
  ModuleDialogAutomation& operator=(const ModuleDialogAutomation&) = delete;

 private:
  // The Windows layer's hook; where modules share this layer there is none.
  [[maybe_unused]] void* m_hook = nullptr;
};

}  // namespace dravik::platform
