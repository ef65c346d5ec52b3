// Dialog automation: the handlers a host installs to stand in for the user,
// and what they read and do to a running dialog, through the window layer's
// handle-level surface (dialog_backend.h).
#include <mutex>
#include <utility>

#include "dialog_backend.h"

namespace dravik::platform {

namespace {

// Holds the three handlers a host installs and lets automation read a running dialog and act on it
// as a user would. One mutex guards all three handler slots, which the setters swap and the
// getters copy out. An action on a dialog takes one path: check that a user could do it now, hand
// the input to the backend, then settle the dialog so that it repaints. A refused action returns
// false and sends nothing. The reading methods skip those checks, so they also work on hidden or
// disabled controls.
std::mutex g_handlerMutex;
// Allocated on first use and never deleted, so the slot still exists when something reads or swaps
// a handler during program exit. Hold g_handlerMutex while using the returned reference.
DialogHandler& DialogHandlerSlot() {
  static auto* h = new DialogHandler();
  return *h;
}
ColorDialogHandler& ColorHandlerSlot() {
  static auto* h = new ColorDialogHandler();
  return *h;
}
MessageBoxHandler& MessageBoxHandlerSlot() {
  static auto* h = new MessageBoxHandler();
  return *h;
}

HWND DialogWindow(const CDialog* d) { return d->GetSafeHwnd(); }

// An unknown id gives a null handle, which the backend reads as an empty window, so the reading
// methods need no test of their own.
HWND Control(const CDialog* d, int id) {
  const CWnd* c = d->GetDlgItem(id);
  return c ? c->GetSafeHwnd() : nullptr;
}

ControlKind KindOf(HWND control) { return KindOfClass(WindowClassOf(control)); }

// A user can reach a control only while the dialog runs and the control is
// visible and enabled; one that lies outside the client area of a dialog
// made smaller is still reached with the Tab key.
HWND Reachable(const CDialog* d, int id) {
  // An ended dialog takes no more input, whatever state its window is in.
  if (DialogDispatch::Ended(d)) return nullptr;
  const HWND c = Control(d, id);
  return c && WindowVisible(c) && WindowEnabled(c) ? c : nullptr;
}

// After each action the message loop paints what became invalid.
void Settle(CDialog* d) {
  // The action may have ended the dialog, as a click on OK does, and then nothing is left to
  // paint.
  if (!DialogDispatch::Ended(d)) DialogDispatch::Paint(d);
}

}  // namespace

// The caller runs its copy after the lock is released, so a handler may itself install another one
// without blocking on this mutex.
DialogHandler InstalledDialogHandler() {
  std::lock_guard lock(g_handlerMutex);
  return DialogHandlerSlot();
}
ColorDialogHandler InstalledColorDialogHandler() {
  std::lock_guard lock(g_handlerMutex);
  return ColorHandlerSlot();
}
MessageBoxHandler InstalledMessageBoxHandler() {
  std::lock_guard lock(g_handlerMutex);
  return MessageBoxHandlerSlot();
}

// Gives back the handler that was installed before, so a host can restore it later.
DialogHandler SetDialogAutomation(DialogHandler handler) {
  std::lock_guard lock(g_handlerMutex);
  return std::exchange(DialogHandlerSlot(), std::move(handler));
}
ColorDialogHandler SetColorDialogAutomation(ColorDialogHandler handler) {
  std::lock_guard lock(g_handlerMutex);
  return std::exchange(ColorHandlerSlot(), std::move(handler));
}
MessageBoxHandler SetMessageBoxAutomation(MessageBoxHandler handler) {
  std::lock_guard lock(g_handlerMutex);
  return std::exchange(MessageBoxHandlerSlot(), std::move(handler));
}

// ---- Colour dialog -------------------------------------------------------------

COLORREF ColorDialogAutomation::InitialColour() const {
  // Without CC_RGBINIT the dialog opens on black.
  return (m_dialog->m_cc.Flags & CC_RGBINIT) ? (m_dialog->m_cc.rgbResult & 0x00FFFFFFu) : 0;
}
DWORD ColorDialogAutomation::Flags() const { return m_dialog->m_cc.Flags; }
// CC_PREVENTFULLOPEN wins when both flags are set.
bool ColorDialogAutomation::CustomColoursOpen() const {
  const DWORD flags = m_dialog->m_cc.Flags;
  return (flags & CC_FULLOPEN) && !(flags & CC_PREVENTFULLOPEN);
}
// The mask drops the top byte, so 0xFF123456 is stored as 0x00123456. A later Cancel withdraws
// only the confirmation and leaves this colour in rgbResult.
void ColorDialogAutomation::Choose(COLORREF colour) {
  m_dialog->m_cc.rgbResult = colour & 0x00FFFFFFu;
  m_confirmed = true;
}
void ColorDialogAutomation::Cancel() { m_confirmed = false; }

// ---- Dialogs: reading ------------------------------------------------------------

UINT DialogAutomation::TemplateId() const { return m_dialog->TemplateId(); }

std::string DialogAutomation::Caption() const { return WindowTextOf(DialogWindow(m_dialog)); }

bool DialogAutomation::Ended() const { return DialogDispatch::Ended(m_dialog); }
INT_PTR DialogAutomation::Result() const { return DialogDispatch::Result(m_dialog); }

// One entry for each control, so an id that several controls share, such as IDC_STATIC, appears
// more than once.
std::vector<int> DialogAutomation::ControlIds() const {
  std::vector<int> ids;
  for (const HWND c : ChildWindowsOf(DialogWindow(m_dialog))) ids.push_back(WindowIdOf(c));
  return ids;
}

bool DialogAutomation::Has(int id) const { return Control(m_dialog, id) != nullptr; }

std::string DialogAutomation::ClassName(int id) const { return WindowClassOf(Control(m_dialog, id)); }

DWORD DialogAutomation::Style(int id) const { return WindowStyleOf(Control(m_dialog, id)); }

// The child windows already come in tab order, so filtering on WS_TABSTOP is enough. Hidden and
// disabled controls stay in the list.
std::vector<int> DialogAutomation::TabOrder() const {
  std::vector<int> ids;
  for (const HWND c : ChildWindowsOf(DialogWindow(m_dialog)))
    if (WindowStyleOf(c) & WS_TABSTOP) ids.push_back(WindowIdOf(c));
  return ids;
}

std::string DialogAutomation::Text(int id) const { return WindowTextOf(Control(m_dialog, id)); }

int DialogAutomation::Check(int id) const { return ButtonCheckOf(Control(m_dialog, id)); }

int DialogAutomation::Selection(int id) const { return ListSelectionOf(Control(m_dialog, id)); }

std::vector<std::string> DialogAutomation::Entries(int id) const {
  return ListEntriesOf(Control(m_dialog, id));
}

// Stricter than the test in Reachable: a control wholly outside the client area reads as not
// visible here, yet Type and Click still reach it.
bool DialogAutomation::Visible(int id) const { return WindowShown(Control(m_dialog, id)); }
bool DialogAutomation::Enabled(int id) const { return WindowEnabled(Control(m_dialog, id)); }

RECT DialogAutomation::WindowRect(int id) const { return WindowRectOf(Control(m_dialog, id)); }

RECT DialogAutomation::DialogRect() const { return WindowRectOf(DialogWindow(m_dialog)); }

// 0xFFFFFFFF marks a point outside the surface; an RGB colour has a zero top byte and cannot equal
// it.
COLORREF DialogAutomation::Pixel(int id, int x, int y) const {
  COLORREF colour = 0;
  return SurfacePixelOf(Control(m_dialog, id), x, y, &colour) ? colour : 0xFFFFFFFFu;
}

bool DialogAutomation::SurfaceColour(int id, COLORREF* colour) const {
  return SurfaceUniformOf(Control(m_dialog, id), colour);
}

// ---- Dialogs: what a user does ----------------------------------------------------

bool DialogAutomation::Type(int id, std::string_view text) {
  const HWND c = Reachable(m_dialog, id);
  if (!c) return false;
  const ControlKind kind = KindOf(c);
  const DWORD style = WindowStyleOf(c);
  if (kind == ControlKind::Edit) {
    if (style & ES_READONLY) return false;
  } else if (kind != ControlKind::ComboBox || !ComboHasEdit(style)) {
    return false;
  }
  TypeInto(m_dialog, c, text);
  Settle(m_dialog);
  return true;
}

bool DialogAutomation::Click(int id) {
  const HWND c = Reachable(m_dialog, id);
  // A group box has the window class Button too, so the kind alone does not rule it out.
  if (!c || KindOf(c) != ControlKind::Button || (WindowStyleOf(c) & BS_TYPEMASK) == BS_GROUPBOX)
    return false;
  ClickButton(m_dialog, c);
  Settle(m_dialog);
  return true;
}

// Only a combo box is accepted. With three entries the valid indexes are 0 to 2; -1 is refused.
bool DialogAutomation::Choose(int id, int index) {
  const HWND c = Reachable(m_dialog, id);
  if (!c || KindOf(c) != ControlKind::ComboBox || index < 0 ||
      index >= static_cast<int>(ListEntriesOf(c).size()))
    return false;
  ChooseListEntry(m_dialog, c, index);
  Settle(m_dialog);
  return true;
}

// The match is exact, case included, and the first of equal entries wins. The index version then
// checks the control's kind.
bool DialogAutomation::Choose(int id, std::string_view entry) {
  const HWND c = Reachable(m_dialog, id);
  if (!c) return false;
  const std::vector<std::string> entries = ListEntriesOf(c);
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i] == entry) return Choose(id, static_cast<int>(i));
  return false;
}

bool DialogAutomation::PressEnter() {
  const HWND w = DialogWindow(m_dialog);
  if (!WindowIsLive(w) || Ended()) return false;
  // Enter presses the default button, or stands for OK when there is none.
  int id = IDOK;
  for (const HWND c : ChildWindowsOf(w)) {
    if (KindOf(c) == ControlKind::Button && (WindowStyleOf(c) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
      // A disabled default button swallows Enter: the search ends here and does not fall back to
      // IDOK.
      if (!WindowEnabled(c)) return false;
      id = WindowIdOf(c);
      break;
    }
  }
  SendDialogCommand(m_dialog, id);
  Settle(m_dialog);
  return true;
}

// No Cancel button is looked for, so Escape works on a dialog that has none.
bool DialogAutomation::PressEscape() {
  if (!WindowIsLive(DialogWindow(m_dialog)) || Ended()) return false;
  SendDialogCommand(m_dialog, IDCANCEL);
  Settle(m_dialog);
  return true;
}

bool DialogAutomation::Close() {
  const HWND w = DialogWindow(m_dialog);
  // Without WS_SYSMENU the caption has no close box to press.
  if (!WindowIsLive(w) || Ended() || !(WindowStyleOf(w) & WS_SYSMENU)) return false;
  PressCloseBox(m_dialog);
  Settle(m_dialog);
  return true;
}

void DialogAutomation::Uncover() {
  const HWND w = DialogWindow(m_dialog);
  if (!WindowIsLive(w) || Ended()) return;
  UncoverDialog(w);
  // Delivers the paint at once, so a caller can read the redrawn pixels right after.
  Settle(m_dialog);
}

}  // namespace dravik::platform
