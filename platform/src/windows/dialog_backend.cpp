// The Win32 backend of the dialog-window layer: the dialogs are the system's
// own modal dialogs, made by DialogBoxParamW from the DIALOG resources of the
// module whose resources are selected, and their controls are the system's
// controls. The automation reads and drives them through window messages on
// the dialog's own thread (the functions of dialog_backend.h at the end).
#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../portable/dialog_backend.h"
#include "win32_dialogs.h"

namespace dravik::platform {

namespace {

// Posted to a dialog once it is first shown: the automation's turn.
constexpr UINT kRunAutomation = WM_APP + 0x2D;
// The standard colour dialog's red, green and blue fields.
constexpr int kColourRed = 706, kColourGreen = 707, kColourBlue = 708;
// The message box's text.
constexpr int kMessageBoxText = 0xFFFF;
// The dialog-init lists carry the 16-bit messages that add a string.
constexpr WORD kInitAddStringLB = 0x0401;
constexpr WORD kInitAddStringCB = 0x0403;
constexpr WORD kInitAddStringAfx = 0x1234;
// Per-window state lives in window properties, found from the handle alone. kFillProp holds a
// heap-allocated Fill, kOwnProcProp and kBoxProcProp hold the window procedure that a subclass
// replaced, and kShownProp is a plain flag. Whoever sets one must remove it by WM_NCDESTROY.
constexpr const wchar_t* kFillProp = L"Dravik.Fill";
constexpr const wchar_t* kOwnProcProp = L"Dravik.ControlProc";
constexpr const wchar_t* kBoxProcProp = L"Dravik.BoxProc";
constexpr const wchar_t* kShownProp = L"Dravik.Shown";

// Converts in two calls, one to measure and one to write. The size is passed explicitly, so the
// view needs no terminating NUL and n counts none: the two bytes of "é" give n = 1. Empty text
// returns early because the system call treats a zero length as an error.
std::wstring Wide(std::string_view text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// The reverse of Wide, with the same measure-then-write pair. The result is UTF-8, so its size is
// in bytes: one wide "é" becomes two.
std::string Narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

// The buffer has one extra unit for the terminating NUL. The reported length may exceed what is
// then copied, so the text is cut to the count that GetWindowTextW returns. A null or dead window
// gives an empty string.
std::string TextOf(HWND window) {
  if (!window || !IsWindow(window)) return {};
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int n = GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(0, n)));
  return Narrow(text);
}

std::string ClassOf(HWND window) {
  wchar_t name[64] = {};
  if (!window || !GetClassNameW(window, name, 64)) return {};
  return Narrow(name);
}

// Counts CDC objects, raised by the constructor and lowered by the destructor. It is atomic
// because dialogs on several threads share it.
std::atomic<std::size_t> g_liveDcs{0};

// The wrappers of each running dialog's controls, by dialog window; a
// dialog runs on one thread, but several threads may each run one.
std::mutex g_wrappersMutex;
// The map is allocated on first use and never destroyed, so it stays usable during static
// destruction. Callers must hold g_wrappersMutex for as long as they use the reference.
std::map<HWND, std::vector<std::unique_ptr<CWnd>>>& Wrappers() {
  static auto* wrappers = new std::map<HWND, std::vector<std::unique_ptr<CWnd>>>();
  return *wrappers;
}

// The wrapper's type follows the control's window class. It borrows the handle; the window itself
// still belongs to the dialog.
std::unique_ptr<CWnd> MakeWrapper(HWND control) {
  std::unique_ptr<CWnd> w = MakeControlWrapper(KindOfClass(ClassOf(control)));
  w->m_hWnd = control;
  return w;
}

}  // namespace

// Walks the direct children and wraps each one. This runs once, at WM_INITDIALOG, so a control
// created later has no wrapper and GetDlgItem returns null for it. The list is built before the
// lock is taken, to hold the lock only for the store.
void AttachWrappers(HWND dialog) {
  std::vector<std::unique_ptr<CWnd>> controls;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    controls.push_back(MakeWrapper(c));
  std::lock_guard lock(g_wrappersMutex);
  Wrappers()[dialog] = std::move(controls);
}

// Moves the list out under the lock and destroys it after the lock is released. Pointers that
// GetDlgItem handed out for this dialog dangle from here on. A dialog without an entry is ignored.
void DetachWrappers(HWND dialog) {
  std::vector<std::unique_ptr<CWnd>> controls;
  {
    std::lock_guard lock(g_wrappersMutex);
    auto it = Wrappers().find(dialog);
    if (it == Wrappers().end()) return;
    controls = std::move(it->second);
    Wrappers().erase(it);
  }
  // The windows are going away by themselves, so each wrapper lets go of its handle before it is
  // destroyed.
  for (auto& c : controls) c->m_hWnd = nullptr;
}

namespace {

// The pointer stays owned by the map and is valid until DetachWrappers runs for the dialog. The
// lock covers the search, not the caller's later use.
CWnd* WrapperOf(HWND dialog, HWND control) {
  std::lock_guard lock(g_wrappersMutex);
  auto it = Wrappers().find(dialog);
  if (it == Wrappers().end()) return nullptr;
  for (auto& c : it->second)
    if (c->m_hWnd == control) return c.get();
  return nullptr;
}

// ---- The swatch: a control that the dialog fills paints itself so ----------------
//
// A control draws itself after its dialog, so a fill that the dialog puts on
// it from outside is covered again by the control's own paint. A control
// that the dialog has filled therefore asks its dialog for the fill through
// its colour message on every paint, and draws it over its own look.

bool IsBrush(HBRUSH brush) { return brush && GetObjectType(brush) == OBJ_BRUSH; }

// The dialog's last fill of a control: its brush and rectangle.
struct Fill {
  // Borrowed from the CBrush that did the fill. Its owner may delete it at any time, which is why
  // users of this field test it with IsBrush first.
  HBRUSH brush = nullptr;
  RECT rect{};
};

// Null for a control that the dialog has never filled.
Fill* FillOf(HWND control) { return static_cast<Fill*>(GetPropW(control, kFillProp)); }

// Replaces the procedure of a filled control. Messages go to the control's own procedure, and
// after a WM_PAINT the recorded fill is drawn on top.
LRESULT CALLBACK FilledControlProc(HWND window, UINT message, WPARAM wp, LPARAM lp) {
  const auto own = reinterpret_cast<WNDPROC>(GetPropW(window, kOwnProcProp));
  // The last message a window gets. The own procedure is put back and the Fill freed here, while
  // own is still held in a local so that it can receive this message too.
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(own));
    RemovePropW(window, kOwnProcProp);
    delete FillOf(window);
    RemovePropW(window, kFillProp);
    return CallWindowProcW(own, window, message, wp, lp);
  }
  // The control must paint first, or its own look would cover the fill.
  const LRESULT result = CallWindowProcW(own, window, message, wp, lp);
  // Looked up only after the call above, since handling the message may have destroyed the window.
  // The property is then gone and this gives null.
  const Fill* fill = FillOf(window);
  if (message == WM_PAINT && fill) {
    // A plain GetDC, not BeginPaint: the control's own paint has already validated the update
    // region, so BeginPaint would clip everything away.
    if (HDC dc = ::GetDC(window)) {
      const auto brush = reinterpret_cast<HBRUSH>(
          SendMessageW(GetParent(window), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                       reinterpret_cast<LPARAM>(window)));
      // The fill is drawn only if the dialog answers with the very brush that was recorded. A
      // default answer is some other brush, and the control then keeps its own look.
      if (IsBrush(brush) && brush == fill->brush) ::FillRect(dc, &fill->rect, brush);
      ::ReleaseDC(window, dc);
    }
  }
  return result;
}

// Called after each CDC::FillRect. The first fill of a control subclasses it; later ones only
// overwrite the brush and rectangle. A null window or one without a parent, such as the dialog
// itself, is left alone.
void RecordFill(HWND control, HBRUSH brush, const RECT& rect) {
  if (!control || !GetParent(control)) return;
  // The property doubles as the mark of a subclassed control. Subclassing twice would store
  // FilledControlProc as its own predecessor, and it would call itself without end.
  if (!GetPropW(control, kOwnProcProp)) {
    SetPropW(control, kFillProp, new Fill());
    const LONG_PTR own = GetWindowLongPtrW(control, GWLP_WNDPROC);
    SetPropW(control, kOwnProcProp, reinterpret_cast<HANDLE>(own));
    // Both properties are set before this switch, because FilledControlProc reads them from its
    // first message on.
    SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FilledControlProc));
  }
  if (Fill* fill = FillOf(control)) *fill = Fill{brush, rect};
}

// ---- Colour dialogs and message boxes under automation ---------------------------
//
// Neither window is ours, so a same-thread CBT hook catches the one the
// layer is about to open, and a subclass of it runs the handler once the
// window is shown, in the window's own modal loop.

struct PendingBox {
  // State of one box about to open. It lives on the stack of the function that opens the box, and
  // t_pendingBox points to it until BoxCatcher puts the earlier pointer back.
  enum class Kind { None, Colour, Message } kind = Kind::None;
  CColorDialog* colour = nullptr;
  ColorDialogHandler colourHandler;
  MessageBoxHandler messageHandler;
  UINT type = 0;
  int pressed = IDOK;
  bool shown = false;
};
// Per thread, like the hook itself, so boxes opened on different threads don't see each other's
// state.
thread_local PendingBox* t_pendingBox = nullptr;
thread_local HHOOK t_hook = nullptr;

// Runs the installed handler inside the box's modal loop, then turns its decision into input for
// the real window, so the system's call returns as it would for a user.
void RunPendingBox(HWND box, PendingBox& p) {
  if (p.kind == PendingBox::Kind::Colour) {
    ColorDialogAutomation automation(p.colour);
    p.colourHandler(automation);
    // rgbResult is read after the handler has run, so a colour the handler stored there is the one
    // typed into the dialog.
    AnswerColourDialog(box, automation.Confirmed(), p.colour->m_cc.rgbResult);
  } else if (p.kind == PendingBox::Kind::Message) {
    MessageBoxAutomation automation = ReadMessageBox(box, p.type);
    p.messageHandler(automation);
    p.pressed = automation.Pressed();
    PressMessageBoxButton(box, p.pressed);
  }
}

// Stands in front of the box's own procedure. The first WM_SHOWWINDOW that shows the box posts
// kRunAutomation instead of running the handler directly, so the box finishes opening and its
// modal loop is the one that delivers the message.
LRESULT CALLBACK AutomatedBoxProc(HWND window, UINT message, WPARAM wp, LPARAM lp) {
  const auto own = reinterpret_cast<WNDPROC>(GetPropW(window, kBoxProcProp));
  PendingBox* p = t_pendingBox;
  // The shown flag keeps the handler to one run even if the box is hidden and shown again.
  if (message == WM_SHOWWINDOW && wp && p && !p->shown) {
    p->shown = true;
    PostMessageW(window, kRunAutomation, 0, 0);
  } else if (message == kRunAutomation) {
    if (p) RunPendingBox(window, *p);
    // The message number is private to this layer, so it is not passed on to the box.
    return 0;
  } else if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(own));
    RemovePropW(window, kBoxProcProp);
  }
  return CallWindowProcW(own, window, message, wp, lp);
}

// The system calls this for each window about to be created on the thread. A top-level window of
// the dialog class "#32770" is taken as the pending box and subclassed before it receives its
// creation messages. Other windows pass through unchanged.
LRESULT CALLBACK CatchBoxHook(int code, WPARAM wp, LPARAM lp) {
  if (code == HCBT_CREATEWND && t_pendingBox && t_pendingBox->kind != PendingBox::Kind::None) {
    const HWND window = reinterpret_cast<HWND>(wp);
    const auto* create = reinterpret_cast<CBT_CREATEWNDW*>(lp);
    if (!(create->lpcs->style & WS_CHILD) && ClassOf(window) == "#32770" &&
        !GetPropW(window, kBoxProcProp)) {
      SetPropW(window, kBoxProcProp,
               reinterpret_cast<HANDLE>(GetWindowLongPtrW(window, GWLP_WNDPROC)));
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AutomatedBoxProc));
      // Only the first: windows the box itself opens are not the one.
      UnhookWindowsHookEx(t_hook);
      // Tells ~BoxCatcher that the hook is already removed.
      t_hook = nullptr;
      return 0;
    }
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}

// Arms the hook for the one box about to open and disarms it after.
class BoxCatcher {
 public:
  // Saves the thread's earlier state, since a handler may itself open another box. A null box is
  // valid: it hides an outer pending box, so the new window is left to the user.
  explicit BoxCatcher(PendingBox* box) : m_previous(t_pendingBox), m_previousHook(t_hook) {
    t_pendingBox = box;
    t_hook = SetWindowsHookExW(WH_CBT, &CatchBoxHook, nullptr, GetCurrentThreadId());
  }
  // The hook is still set if no box was ever caught, for instance because the system call failed
  // before creating a window. Catchers nest as stack objects, so restoring in the destructor
  // returns the outer one's state.
  ~BoxCatcher() {
    if (t_hook) UnhookWindowsHookEx(t_hook);
    t_hook = m_previousHook;
    t_pendingBox = m_previous;
  }
  BoxCatcher(const BoxCatcher&) = delete;
  BoxCatcher& operator=(const BoxCatcher&) = delete;

 private:
  PendingBox* m_previous;
  HHOOK m_previousHook;
};

}  // namespace

void AnswerColourDialog(HWND box, bool confirmed, COLORREF colour) {
  if (confirmed) {
    // Typed into the dialog's own fields, which it reads on OK.
    SetDlgItemInt(box, kColourRed, GetRValue(colour), FALSE);
    SetDlgItemInt(box, kColourGreen, GetGValue(colour), FALSE);
    SetDlgItemInt(box, kColourBlue, GetBValue(colour), FALSE);
    // Sent with the button's handle, as a real click reports it. SendMessageW returns after the
    // dialog has handled the command.
    SendMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
  } else {
    SendMessageW(box, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, IDCANCEL)));
  }
}

// Recognises the dialog by its three colour fields, whatever its title or language.
bool IsColourDialogWindow(HWND box) {
  return GetDlgItem(box, kColourRed) && GetDlgItem(box, kColourGreen) && GetDlgItem(box, kColourBlue);
}

// With no success flag requested, a field that is empty or not a number reads as 0.
COLORREF ColourDialogShows(HWND box) {
  return RGB(GetDlgItemInt(box, kColourRed, nullptr, FALSE), GetDlgItemInt(box, kColourGreen, nullptr, FALSE),
             GetDlgItemInt(box, kColourBlue, nullptr, FALSE));
}

bool IsMessageBoxWindow(HWND box) {
  const HWND text = GetDlgItem(box, kMessageBoxText);
  if (!text || ClassOf(text) != "Static") return false;
  // A dialog's own labels share that id; its fields and lists are no box's.
  for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    // Labels, icons and buttons with the standard ids 1 (IDOK) to 11 (IDCONTINUE) are accepted.
    // One edit field, or a button with id 1001, is enough to rule the window out.
    const ControlKind kind = KindOfClass(ClassOf(c));
    const int id = static_cast<int>(GetWindowLongPtrW(c, GWLP_ID));
    if (kind != ControlKind::Static && !(kind == ControlKind::Button && id >= IDOK && id <= IDCONTINUE))
      return false;
  }
  return true;
}

MessageBoxAutomation ReadMessageBox(HWND box, UINT type) {
  // What the box shows, read from the box.
  return MessageBoxAutomation(TextOf(GetDlgItem(box, kMessageBoxText)), TextOf(box), type);
}

void PressMessageBoxButton(HWND box, int pressed) {
  HWND button = GetDlgItem(box, pressed);
  // A choice for which the box has no button falls back to OK.
  if (!button) button = GetDlgItem(box, IDOK);
  SendMessageW(button, BM_CLICK, 0, 0);
}

namespace {

// The module whose resources the running dialog came from.
thread_local HMODULE t_dialogModule = nullptr;

}  // namespace

// ---- The dialog's messages ----------------------------------------------------------

struct Win32DialogProc {
  // DoModal passes the CDialog as the creation parameter, which arrives with WM_INITDIALOG and is
  // kept in DWLP_USER. Messages that come before that, or after WM_NCDESTROY has cleared it, find
  // null and get the default handling.
  static INT_PTR CALLBACK Proc(HWND window, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_INITDIALOG) {
      auto* d = reinterpret_cast<CDialog*>(lp);
      SetWindowLongPtrW(window, DWLP_USER, lp);
      d->m_hWnd = window;
      // The handle and the wrappers must be in place before Init, so that code it runs can already
      // reach the controls through GetDlgItem.
      AttachWrappers(window);
      DialogDispatch::Init(d);
      // TRUE lets the system give the focus to the first suitable control.
      return TRUE;
    }
    auto* d = reinterpret_cast<CDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    if (!d) return FALSE;
    switch (message) {
      case WM_SHOWWINDOW:
        DialogDispatch::ShowMessage(d, static_cast<BOOL>(wp), static_cast<UINT>(lp));
        // Only the first showing counts, so a dialog that is hidden and shown again does not run
        // the automation twice. A dialog that has already ended gets no turn.
        if (wp && !DialogDispatch::Ended(d) && !GetPropW(window, kShownProp)) {
          SetPropW(window, kShownProp, reinterpret_cast<HANDLE>(1));
          if (InstalledDialogHandler()) PostMessageW(window, kRunAutomation, 0, 0);
        }
        return FALSE;
      case kRunAutomation:
        RunAutomation(d);
        return TRUE;
      case WM_PAINT:
        DialogDispatch::PaintMessage(d);
        // TRUE keeps the default paint handling out, so validating the window is left to
        // PaintMessage; an unvalidated window would be sent WM_PAINT again and again.
        return TRUE;
      case WM_COMMAND:
        DialogDispatch::Command(d, LOWORD(wp), HIWORD(wp));
        return TRUE;
      case WM_CTLCOLORSTATIC: {
        // A control the dialog filled is painted in that fill.
        const auto control = reinterpret_cast<HWND>(lp);
        const Fill* fill = FillOf(control);
        // For colour messages the dialog procedure's return value is itself the answer, so the
        // brush is returned directly instead of through DWLP_MSGRESULT.
        if (fill && IsBrush(fill->brush)) return reinterpret_cast<INT_PTR>(fill->brush);
        return FALSE;
      }
      // Cuts the links between the window and the CDialog, which outlives it. After this the
      // object has no handle and the window no object.
      case WM_NCDESTROY:
        RemovePropW(window, kShownProp);
        DetachWrappers(window);
        d->m_hWnd = nullptr;
        SetWindowLongPtrW(window, DWLP_USER, 0);
        return FALSE;
      default:
        return FALSE;
    }
  }

  // Gives the handler its turn and makes sure the dialog ends afterwards, or DoModal would never
  // return. Pending paints are delivered first, so the handler sees a drawn dialog.
  static void RunAutomation(CDialog* d) {
    DialogDispatch::Paint(d);
    // Checked again after each step, since painting, the handler or the Cancel command may each
    // have ended the dialog.
    if (DialogDispatch::Ended(d)) return;
    if (const DialogHandler handler = InstalledDialogHandler()) {
      DialogAutomation automation(d);
      handler(automation);
    }
    // A user who walks away: the dialog is closed as with the close box.
    if (!DialogDispatch::Ended(d)) DialogDispatch::Command(d, IDCANCEL, BN_CLICKED);
    // The dialog's Cancel handling may decline to close, so the end is forced.
    if (!DialogDispatch::Ended(d)) d->EndDialog(IDCANCEL);
  }
};

void DialogDispatch::Show(CDialog* d, BOOL show) {
  if (const HWND w = d->GetSafeHwnd()) ::ShowWindow(w, show ? SW_SHOW : SW_HIDE);
}

// Without RDW_INVALIDATE this only delivers paints that are already due. UncoverDialog is the one
// that makes everything repaint.
void DialogDispatch::Paint(CDialog* d) {
  if (const HWND w = d->GetSafeHwnd())
    ::RedrawWindow(w, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

// ---- CDC -------------------------------------------------------------------------

CDC::CDC(HWND) { ++g_liveDcs; }
// Does not release the device context: ReleaseDC and EndPaint do that before they delete the
// object.
CDC::~CDC() { --g_liveDcs; }

// Draws at once and also records the fill, because the control's next paint would otherwise wipe
// it out.
void CDC::FillRect(LPCRECT rect, CBrush* brush) {
  if (!m_hDC || !rect || !brush || !brush->GetSafeHandle()) return;
  ::FillRect(m_hDC, rect, brush->GetSafeHandle());
  // A device context that belongs to no window gives null here, which RecordFill ignores.
  RecordFill(WindowFromDC(m_hDC), brush->GetSafeHandle(), *rect);
}

std::size_t LiveDeviceContexts() { return g_liveDcs.load(); }

// ---- CWnd ------------------------------------------------------------------------

CWnd* CWnd::GetDlgItem(int id) const {
  if (!m_hWnd) return nullptr;
  const HWND c = ::GetDlgItem(m_hWnd, id);
  // Null both when the id is unknown and when the control has no wrapper.
  return c ? WrapperOf(m_hWnd, c) : nullptr;
}

void CWnd::SetWindowText(const char* text) {
  if (m_hWnd) ::SetWindowTextW(m_hWnd, Wide(text ? text : "").c_str());
}

void CWnd::GetWindowRect(LPRECT rect) const {
  if (!rect) return;
  // A failed query leaves a zero rectangle, never the caller's old contents.
  if (!m_hWnd || !::GetWindowRect(m_hWnd, rect)) *rect = RECT{};
}

void CWnd::GetClientRect(LPRECT rect) const {
  if (!rect) return;
  if (!m_hWnd || !::GetClientRect(m_hWnd, rect)) *rect = RECT{};
}

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
  if (!m_hWnd) return FALSE;
  // A null insertAfter equals HWND_TOP, so the window is raised unless flags contains
  // SWP_NOZORDER.
  return ::SetWindowPos(m_hWnd, insertAfter ? insertAfter->m_hWnd : nullptr, x, y, cx, cy, flags);
}

// The result is the earlier visibility, not success.
BOOL CWnd::ShowWindow(int command) { return m_hWnd ? ::ShowWindow(m_hWnd, command) : FALSE; }
BOOL CWnd::IsWindowVisible() const { return m_hWnd ? ::IsWindowVisible(m_hWnd) : FALSE; }
// The result tells whether the window was disabled before, not whether the call worked.
BOOL CWnd::EnableWindow(BOOL enable) { return m_hWnd ? ::EnableWindow(m_hWnd, enable) : FALSE; }
BOOL CWnd::IsWindowEnabled() const { return m_hWnd ? ::IsWindowEnabled(m_hWnd) : FALSE; }

void CWnd::Invalidate(BOOL erase) {
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, erase);
}

void CWnd::UpdateWindow() {
  if (m_hWnd) ::UpdateWindow(m_hWnd);
}

BOOL CWnd::RedrawWindow(LPCRECT update, void* region, UINT flags) {
  if (!m_hWnd) return FALSE;
  return ::RedrawWindow(m_hWnd, update, static_cast<HRGN>(region), flags);
}

// The caller owns the returned CDC and must hand it to ReleaseDC, which both releases the handle
// and deletes the object. Until then it counts in LiveDeviceContexts.
CDC* CWnd::GetDC() {
  if (!m_hWnd) return nullptr;
  const HDC hdc = ::GetDC(m_hWnd);
  if (!hdc) return nullptr;
  auto* dc = new CDC(m_hWnd);
  dc->m_hDC = hdc;
  return dc;
}

// Deletes the CDC even if the window is already gone; the result is then 0. A CDC from BeginPaint
// must not come here, since its Painting owns it.
int CWnd::ReleaseDC(CDC* dc) {
  if (!dc) return 0;
  const int released = m_hWnd ? ::ReleaseDC(m_hWnd, dc->m_hDC) : 0;
  delete dc;
  return released;
}

namespace {
// The paint in progress of each window, between BeginPaint and EndPaint.
struct Painting {
  PAINTSTRUCT system{};
  std::unique_ptr<CDC> dc;
};
// A window paints on the thread that owns it, so a map per thread needs no lock.
thread_local std::map<HWND, Painting>* t_paintings = nullptr;
std::map<HWND, Painting>& Paintings() {
  if (!t_paintings) t_paintings = new std::map<HWND, Painting>();
  return *t_paintings;
}
}  // namespace

// The returned CDC belongs to the Painting entry and is valid until EndPaint, or until the next
// BeginPaint on the same window.
CDC* CWnd::BeginPaint(PAINTSTRUCT* paint) {
  if (!m_hWnd) return nullptr;
  Painting& p = Paintings()[m_hWnd];
  // A paint that was begun but not ended is closed first, so its device context is not lost when
  // the entry is reused.
  if (p.dc) ::EndPaint(m_hWnd, &p.system);
  const HDC hdc = ::BeginPaint(m_hWnd, &p.system);
  p.dc.reset(new CDC(m_hWnd));
  p.dc->m_hDC = hdc;
  if (paint) *paint = p.system;
  return p.dc.get();
}

// Works from the saved PAINTSTRUCT, not the caller's copy. Without a matching BeginPaint it does
// nothing.
void CWnd::EndPaint(PAINTSTRUCT*) {
  if (!m_hWnd) return;
  auto it = Paintings().find(m_hWnd);
  if (it == Paintings().end()) return;
  ::EndPaint(m_hWnd, &it->second.system);
  // Erasing the entry deletes its CDC, after the system has finished with the handle.
  Paintings().erase(it);
}

// ---- Controls --------------------------------------------------------------------

int CButton::GetCheck() const {
  return m_hWnd ? static_cast<int>(SendMessageW(m_hWnd, BM_GETCHECK, 0, 0)) : 0;
}

void CButton::SetCheck(int check) {
  if (m_hWnd) SendMessageW(m_hWnd, BM_SETCHECK, static_cast<WPARAM>(check), 0);
}

int CComboBox::AddString(const char* text) {
  if (!m_hWnd) return CB_ERR;
  const std::wstring wide = Wide(text ? text : "");
  return static_cast<int>(SendMessageW(m_hWnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str())));
}

int CComboBox::GetCount() const {
  return m_hWnd ? static_cast<int>(SendMessageW(m_hWnd, CB_GETCOUNT, 0, 0)) : CB_ERR;
}

int CComboBox::GetCurSel() const {
  return m_hWnd ? static_cast<int>(SendMessageW(m_hWnd, CB_GETCURSEL, 0, 0)) : CB_ERR;
}

// An index of -1 clears the selection, and the system answers CB_ERR for that too. No
// CBN_SELCHANGE is sent; see ChooseListEntry.
int CComboBox::SetCurSel(int index) {
  return m_hWnd ? static_cast<int>(SendMessageW(m_hWnd, CB_SETCURSEL, static_cast<WPARAM>(index), 0))
                : CB_ERR;
}

// Returns the size in UTF-8 bytes, not characters: an entry "é" has wide length 1 and gives 2. On
// CB_ERR the caller's text is left untouched.
int CComboBox::GetLBText(int index, std::string& text) const {
  if (!m_hWnd) return CB_ERR;
  const LRESULT length = SendMessageW(m_hWnd, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length == CB_ERR) return CB_ERR;
  // CB_GETLBTEXT also writes a terminating NUL, which the reported length leaves out; the resize
  // below drops it again.
  std::wstring wide(static_cast<std::size_t>(length) + 1, L'\0');
  SendMessageW(m_hWnd, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(wide.data()));
  wide.resize(static_cast<std::size_t>(length));
  text = Narrow(wide);
  return static_cast<int>(text.size());
}

void CComboBox::ResetContent() {
  if (m_hWnd) SendMessageW(m_hWnd, CB_RESETCONTENT, 0, 0);
}

// ---- CDialog ---------------------------------------------------------------------

INT_PTR CDialog::DoModal() {
  // One object can run only one dialog at a time. A second call while it is running or has a
  // window is refused with -1.
  if (m_running || m_hWnd) return -1;
  const HMODULE module = CurrentResourceModule();
  if (!module || FindResource(module, "DIALOG", m_templateId).empty()) return -1;
  m_running = true;
  m_ended = false;
  // The result stands at Cancel unless something sets another before the dialog closes.
  m_result = IDCANCEL;
  // A dialog may open another from its own handlers, so the outer module is saved and put back.
  // OnInitDialog reads t_dialogModule while DialogBoxParamW is running.
  const HMODULE previousModule = t_dialogModule;
  t_dialogModule = module;
  const INT_PTR made = DialogBoxParamW(module, MAKEINTRESOURCEW(m_templateId),
                                       m_parent ? m_parent->GetSafeHwnd() : nullptr,
                                       &Win32DialogProc::Proc, reinterpret_cast<LPARAM>(this));
  t_dialogModule = previousModule;
  m_running = false;
  m_hWnd = nullptr;
  // The system's return value serves only to detect failure; the answer itself comes from
  // m_result.
  return made == -1 ? -1 : m_result;
}

// The system leaves the dialog-init lists to the class library: each record
// is a control id, a message, a length and that many bytes of data.
BOOL CDialog::OnInitDialog() {
  // A record E9 03 03 04 03 00 00 00 41 42 00 reads as id 1001, message 0x0403, length 3 and the
  // text "AB". The position goes from 0 to 8 after the header and to 11 after the data.
  const auto data = FindResource(t_dialogModule, "DLGINIT", m_templateId);
  std::size_t at = 0;
  // Builds the little-endian value byte by byte, because data of odd length leaves the next record
  // unaligned.
  auto word = [&](std::size_t i) { return static_cast<WORD>(data[i] | (data[i + 1] << 8)); };
  while (at + 2 <= data.size()) {
    const WORD id = word(at);
    // An id of 0 ends the list, and so does a header cut short of its 8 bytes.
    if (id == 0 || at + 8 > data.size()) break;
    const WORD message = word(at + 2);
    const DWORD length = word(at + 4) | (static_cast<DWORD>(word(at + 6)) << 16);
    at += 8;
    // Compared with what remains, not as at + length, so a huge length cannot overflow the sum.
    if (length > data.size() - at) break;
    const std::string text(reinterpret_cast<const char*>(data.data() + at), length);
    at += length;
    UINT send = 0;
    if (message == kInitAddStringCB || message == kInitAddStringAfx) send = CB_ADDSTRING;
    else if (message == kInitAddStringLB) send = LB_ADDSTRING;
    // The position is already past the data, so a record with an unknown message is skipped and
    // the next one still reads correctly.
    if (!send) continue;
    // The strings are in the module's ANSI code page.
    SendDlgItemMessageA(m_hWnd, static_cast<short>(id), send, 0,
                        reinterpret_cast<LPARAM>(text.substr(0, text.find('\0')).c_str()));
  }
  return TRUE;
}

// ---- Colour dialog and message box ---------------------------------------------------

INT_PTR CColorDialog::DoModal() {
  // Declared before the catcher, so it is destroyed after it and t_pendingBox never points to a
  // dead object.
  PendingBox pending;
  if (ColorDialogHandler handler = InstalledColorDialogHandler()) {
    pending.kind = PendingBox::Kind::Colour;
    pending.colour = this;
    pending.colourHandler = std::move(handler);
  }
  BoxCatcher catcher(pending.kind == PendingBox::Kind::None ? nullptr : &pending);
  // Cancelling and failing to open both come back as IDCANCEL.
  return ChooseColorW(&m_cc) ? IDOK : IDCANCEL;
}

int RunMessageBox(const std::string& text, const std::string& caption, UINT type) {
  PendingBox pending;
  pending.type = type;
  if (MessageBoxHandler handler = InstalledMessageBoxHandler()) {
    pending.kind = PendingBox::Kind::Message;
    pending.messageHandler = std::move(handler);
  }
  // Without a handler the catcher gets null, and the box waits for the user.
  BoxCatcher catcher(pending.kind == PendingBox::Kind::None ? nullptr : &pending);
  // Modal to the window the user is working in.
  return MessageBoxW(GetActiveWindow(), Wide(text).c_str(), Wide(caption).c_str(), type);
}

// ---- What the class library asks of the windows ----------------------------------------

void DestroyDialogWindowOf(HWND dialog) {
  if (dialog && IsWindow(dialog)) DestroyWindow(dialog);
}

// EndDialog only marks the dialog as finished; the window is destroyed once control returns to its
// modal loop.
void EndDialogWindow(HWND dialog, int result) {
  if (dialog) ::EndDialog(dialog, result);
}

// ---- The automation's view of the windows ---------------------------------------------

bool WindowIsLive(HWND window) { return window && IsWindow(window); }

// Direct children only, in the system's Z order from the top.
std::vector<HWND> ChildWindowsOf(HWND dialog) {
  std::vector<HWND> children;
  if (!WindowIsLive(dialog)) return children;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) children.push_back(c);
  return children;
}

int WindowIdOf(HWND window) {
  if (!WindowIsLive(window)) return 0;
  const int id = static_cast<int>(GetWindowLongPtrW(window, GWLP_ID));
  // A DIALOG template stores the id of a control without one in 16 bits.
  return id == 0xFFFF ? -1 : id;
}

std::string WindowClassOf(HWND window) { return WindowIsLive(window) ? ClassOf(window) : std::string(); }

DWORD WindowStyleOf(HWND window) {
  return WindowIsLive(window) ? static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)) : 0;
}

std::string WindowTextOf(HWND window) { return TextOf(window); }

RECT WindowRectOf(HWND window) {
  RECT r{};
  if (WindowIsLive(window)) ::GetWindowRect(window, &r);
  return r;
}

int ButtonCheckOf(HWND window) {
  if (!WindowIsLive(window) || KindOfClass(ClassOf(window)) != ControlKind::Button) return 0;
  return static_cast<int>(SendMessageW(window, BM_GETCHECK, 0, 0));
}

int ListSelectionOf(HWND window) {
  // CB_ERR and LB_ERR are both -1, so "nothing selected", "not a list" and "no window" share one
  // value.
  if (!WindowIsLive(window)) return CB_ERR;
  switch (KindOfClass(ClassOf(window))) {
    case ControlKind::ComboBox: return static_cast<int>(SendMessageW(window, CB_GETCURSEL, 0, 0));
    case ControlKind::ListBox: return static_cast<int>(SendMessageW(window, LB_GETCURSEL, 0, 0));
    default: return CB_ERR;
  }
}

// Reads combo boxes only; a list box gives an empty result. A temporary CComboBox borrows the
// handle and gives it up before it goes out of scope.
std::vector<std::string> ListEntriesOf(HWND window) {
  std::vector<std::string> entries;
  if (!WindowIsLive(window) || KindOfClass(ClassOf(window)) != ControlKind::ComboBox) return entries;
  CComboBox list;
  list.m_hWnd = window;
  const int count = list.GetCount();
  for (int i = 0; i < count; ++i) {
    std::string text;
    list.GetLBText(i, text);
    // An entry that could not be read is added as an empty string, so positions in the result
    // still match the list's indices.
    entries.push_back(std::move(text));
  }
  list.m_hWnd = nullptr;
  return entries;
}

bool WindowVisible(HWND window) { return WindowIsLive(window) && ::IsWindowVisible(window); }

// Visible and at least partly inside the dialog's client area. With a client area at
// (100,100)-(400,300) on screen, a control whose top is at 350 has no overlap and counts as not
// shown.
bool WindowShown(HWND window) {
  if (!WindowVisible(window)) return false;
  const HWND dialog = GetParent(window);
  if (!dialog) return true;
  RECT client, rect;
  ::GetClientRect(dialog, &client);
  // Maps the rectangle's two corners to screen coordinates, the system GetWindowRect uses.
  MapWindowPoints(dialog, nullptr, reinterpret_cast<POINT*>(&client), 2);
  ::GetWindowRect(window, &rect);
  RECT common;
  return IntersectRect(&common, &client, &rect) != FALSE;
}

// A control keeps its own enabled state when its dialog is disabled, for example under another
// modal dialog, so the parent is asked as well.
bool WindowEnabled(HWND window) {
  if (!WindowIsLive(window) || !::IsWindowEnabled(window)) return false;
  const HWND dialog = GetParent(window);
  return !dialog || ::IsWindowEnabled(dialog);
}

// Takes client coordinates. On false the caller's colour is unchanged; on true it is written
// without a null test, unlike in SurfaceUniformOf.
bool SurfacePixelOf(HWND window, int x, int y, COLORREF* colour) {
  if (!WindowIsLive(window)) return false;
  RECT client;
  ::GetClientRect(window, &client);
  if (x < 0 || y < 0 || x >= client.right || y >= client.bottom) return false;
  const HDC dc = ::GetDC(window);
  const COLORREF c = GetPixel(dc, x, y);
  ::ReleaseDC(window, dc);
  if (c == CLR_INVALID) return false;
  *colour = c;
  return true;
}

// Compares each pixel with the one at (0,0) and stops at the first difference. A pixel that cannot
// be read gives CLR_INVALID, which also counts as a difference. The colour is written only when
// the result is true.
bool SurfaceUniformOf(HWND window, COLORREF* colour) {
  if (!WindowIsLive(window)) return false;
  RECT client;
  ::GetClientRect(window, &client);
  if (client.right <= 0 || client.bottom <= 0) return false;
  const HDC dc = ::GetDC(window);
  const COLORREF first = GetPixel(dc, 0, 0);
  bool uniform = first != CLR_INVALID;
  for (int y = 0; uniform && y < client.bottom; ++y)
    for (int x = 0; uniform && x < client.right; ++x) uniform = GetPixel(dc, x, y) == first;
  ::ReleaseDC(window, dc);
  if (uniform && colour) *colour = first;
  return uniform;
}

void TypeInto(CDialog*, HWND control, std::string_view text) {
  const std::wstring wide = Wide(text);
  COMBOBOXINFO info{};
  // GetComboBoxInfo fails unless the size is filled in first.
  info.cbSize = sizeof info;
  if (KindOfClass(ClassOf(control)) == ControlKind::ComboBox && GetComboBoxInfo(control, &info) &&
      info.hwndItem) {
    // A combo box's edit tells its list of keystrokes only, not of a new
    // text: the keys replace the text as a user's would.
    SendMessageW(info.hwndItem, EM_SETSEL, 0, -1);
    // Deletes the selected old text by itself, so typing an empty string still empties the field.
    SendMessageW(info.hwndItem, WM_CLEAR, 0, 0);
    for (const wchar_t ch : wide) SendMessageW(info.hwndItem, WM_CHAR, ch, 1);
    return;
  }
  SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

// BM_CLICK goes through the button's own press and release, so the dialog gets its BN_CLICKED
// before this returns.
void ClickButton(CDialog*, HWND button) { SendMessageW(button, BM_CLICK, 0, 0); }

// For combo boxes only, as the CB_ message and the CBN_ code show. The index is not checked: one
// past the end clears the selection, and the dialog is notified all the same.
void ChooseListEntry(CDialog* dialog, HWND list, int index) {
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  // Setting the selection by message notifies nobody; a user's pick does.
  SendMessageW(dialog->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(WindowIdOf(list), CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(list));
}

// An id without a control is sent too, with a null handle.
void SendDialogCommand(CDialog* dialog, int id) {
  const HWND w = dialog->GetSafeHwnd();
  SendMessageW(w, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(w, id)));
}

// Takes only WM_COMMAND messages out of the queue and dispatches all that are waiting, so other
// commands posted earlier run here as well.
void PressCloseBox(CDialog* dialog) {
  const HWND w = dialog->GetSafeHwnd();
  SendMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0);
  // The dialog's close posts its Cancel command; it is taken now, as the
  // user's next message would be.
  MSG message;
  while (PeekMessageW(&message, w, WM_COMMAND, WM_COMMAND, PM_REMOVE)) DispatchMessageW(&message);
}

// Marks the whole dialog, its frame and its children as needing paint, and has them painted before
// it returns.
void UncoverDialog(HWND dialog) {
  ::RedrawWindow(dialog, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

}  // namespace dravik::platform
