// Internal: what the class library (dialog_classes.cpp) and the dialog
// automation (dialog_automation.cpp) need of a backend's windows. A backend
// answers these for its own windows, by window handle; the class library
// and the automation are written against them and the public classes
// alone. A handle that is no live window reads as empty: no text, no style,
// CB_ERR for a selection, not shown, not enabled.
#pragma once

#include <cctype>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dravik/platform/dialog.h"
#include "dravik/platform/dialog_automation.h"

namespace dravik::platform {

// Calls into a dialog's handlers on behalf of the message loop.
struct DialogDispatch {
  // A notification goes to the dialog's command map; a click of OK or
  // Cancel that the map does not take ends the dialog.
  static void Command(CDialog* d, int id, UINT code) {
    if (const CDialog::CommandEntry* map = d->GetCommandMap()) {
      for (; map->handler; ++map) {
        if (map->id == id && map->code == code) {
          (d->*(map->handler))();
          return;
        }
      }
    }
    if (code != BN_CLICKED) return;
    if (id == IDOK) d->OnOK();
    else if (id == IDCANCEL) d->OnCancel();
  }
  static void Init(CDialog* d) { d->OnInitDialog(); }
  // A stand-in for a dialog that another copy of the layer runs: it ended
  // with `result` when its window did.
  static void MarkEnded(CDialog* d, INT_PTR result) {
    d->m_ended = true;
    d->m_result = result;
  }
  static bool Ended(const CDialog* d) { return d->m_ended; }
  static INT_PTR Result(const CDialog* d) { return d->m_result; }
  // The window-shown and paint messages, for a backend whose messages come
  // from the system.
  static void ShowMessage(CDialog* d, BOOL show, UINT status) { d->OnShowWindow(show, status); }
  static void PaintMessage(CDialog* d) { d->OnPaint(); }
  // Backend: shows or hides the dialog's window and tells the dialog.
  static void Show(CDialog* d, BOOL show);
  // Backend: delivers the paint message while the dialog has an invalid
  // region.
  static void Paint(CDialog* d);
};

// The handlers a host installed (each a copy, taken under the lock).
DialogHandler InstalledDialogHandler();
ColorDialogHandler InstalledColorDialogHandler();
MessageBoxHandler InstalledMessageBoxHandler();

// ---- Control kinds, from the class names of the templates -------------------

enum class ControlKind { Button, Edit, Static, ComboBox, ListBox, Other };

inline bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

inline ControlKind KindOfClass(std::string_view className) {
  if (EqualsNoCase(className, "Button")) return ControlKind::Button;
  if (EqualsNoCase(className, "Edit")) return ControlKind::Edit;
  if (EqualsNoCase(className, "Static")) return ControlKind::Static;
  if (EqualsNoCase(className, "ComboBox")) return ControlKind::ComboBox;
  if (EqualsNoCase(className, "ListBox")) return ControlKind::ListBox;
  return ControlKind::Other;
}

// A simple or drop-down combo box has an edit field; a drop-down list has not.
inline bool ComboHasEdit(DWORD style) { return (style & 0x3u) != CBS_DROPDOWNLIST; }

// The notification of a combo box whose edit text changed.
inline constexpr UINT kComboEditChange = 5;

// The class library's wrapper for a control of this kind.
std::unique_ptr<CWnd> MakeControlWrapper(ControlKind kind);

// ---- Backend: what the class library asks of its windows ----------------------

// Destroys a dialog's window; nothing for a handle that is no window.
void DestroyDialogWindowOf(HWND dialog);
// Ends the modal run of a dialog's window with `result`.
void EndDialogWindow(HWND dialog, int result);
// Shows the application message box, or hands it to the installed handler;
// the button pressed.
int RunMessageBox(const std::string& text, const std::string& caption, UINT type);

// ---- Backend: reading windows -------------------------------------------------

bool WindowIsLive(HWND window);
// A dialog's controls in template (tab) order.
std::vector<HWND> ChildWindowsOf(HWND dialog);
int WindowIdOf(HWND window);
std::string WindowClassOf(HWND window);
DWORD WindowStyleOf(HWND window);
std::string WindowTextOf(HWND window);
RECT WindowRectOf(HWND window);  // screen pixels
int ButtonCheckOf(HWND window);
int ListSelectionOf(HWND window);
std::vector<std::string> ListEntriesOf(HWND window);
// The visible style and at least part of the window inside its dialog's
// client area.
bool WindowShown(HWND window);
// The visible style on the window and on its dialog: the Tab key reaches
// it, inside the client area or not.
bool WindowVisible(HWND window);
// Neither the window nor its dialog disabled.
bool WindowEnabled(HWND window);
// A pixel of the window's surface in client coordinates; false outside it.
bool SurfacePixelOf(HWND window, int x, int y, COLORREF* colour);
// True with the colour when every pixel of the window's surface has it.
bool SurfaceUniformOf(HWND window, COLORREF* colour);

// ---- Backend: what a user's input does ----------------------------------------
// Each acts as the keyboard and mouse would, and the dialog receives the
// notifications that the controls send for it.

// Typing into an edit field, or into a combo box's edit: the text is
// replaced. A combo box's list is closed while the user types, so it then
// has no selection.
void TypeInto(CDialog* dialog, HWND control, std::string_view text);
// A click: an automatic check box or radio button changes its state, and
// the dialog is told of the click.
void ClickButton(CDialog* dialog, HWND button);
// Picking a list entry: the list selects it (a combo box shows it in its
// edit) and the dialog is told that the selection changed.
void ChooseListEntry(CDialog* dialog, HWND list, int index);
// A command from the keyboard: Enter gives the default button's id,
// Escape IDCANCEL.
void SendDialogCommand(CDialog* dialog, int id);
// The close box of the dialog's caption.
void PressCloseBox(CDialog* dialog);
// Covering the dialog with another window and uncovering it loses what it
// showed: every control draws itself again and the dialog is invalid.
void UncoverDialog(HWND dialog);

}  // namespace dravik::platform
