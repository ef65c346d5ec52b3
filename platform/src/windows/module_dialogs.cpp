// Another module's dialogs under this copy's automation. A module links its
// own copy of the dialog layer, whose handlers a host cannot install; the
// host's copy instead catches each top-level dialog window the thread
// creates (a same-thread CBT hook: the module's modal dialogs run on the
// caller's thread), and once the window is shown, inside its modal loop,
// hands it to the handler installed here. The handler drives it through a
// stand-in CDialog whose window is the module's, with the window messages
// the Win32 backend sends to its own dialogs.
#include <map>
#include <vector>

#include "../portable/dialog_backend.h"
#include "win32_dialogs.h"

namespace dravik::platform {

namespace {

// Posted to a caught window once it is first shown: the handler's turn.
constexpr UINT kRunModuleAutomation = WM_APP + 0x2E;

struct Caught {
  WNDPROC own = nullptr;
  HMODULE module = nullptr;  // whose resources the window came from
  bool shown = false;
  int lastCommand = IDCANCEL;  // the last button command the window took
  CDialog* standIn = nullptr;  // while its handler runs
};

thread_local std::map<HWND, Caught>* t_caught = nullptr;
thread_local HHOOK t_moduleHook = nullptr;
thread_local int t_scopes = 0;

Caught* CaughtOf(HWND window) {
  if (!t_caught) return nullptr;
  auto it = t_caught->find(window);
  return it == t_caught->end() ? nullptr : &it->second;
}

// The control ids of a compiled dialog template (DIALOG or DIALOGEX), in
// template order; a static control's 0xFFFF reads as -1, as the automation
// reports it.
std::vector<int> TemplateControlIds(std::span<const unsigned char> t) {
  std::vector<int> ids;
  std::size_t at = 0;
  auto has = [&](std::size_t n) { return at + n <= t.size(); };
  auto word = [&]() {
    const WORD w = static_cast<WORD>(t[at] | (t[at + 1] << 8));
    at += 2;
    return w;
  };
  auto skipText = [&]() {  // a resource name, ordinal or text
    if (!has(2)) return false;
    const std::size_t start = at;
    const WORD first = word();
    if (first == 0xFFFF) return has(2) && (at += 2, true);
    if (first == 0) return true;
    at = start;
    while (has(2))
      if (word() == 0) return true;
    return false;
  };
  if (!has(4)) return {};
  const bool extended = t[0] == 1 && t[1] == 0 && t[2] == 0xFF && t[3] == 0xFF;
  DWORD style = 0;
  WORD count = 0;
  if (extended) {
    if (!has(26)) return {};
    at = 12;
    style = static_cast<DWORD>(t[at] | (t[at + 1] << 8)) | (static_cast<DWORD>(t[at + 2] | (t[at + 3] << 8)) << 16);
    at = 16;
  } else {
    if (!has(18)) return {};
    style = static_cast<DWORD>(t[0] | (t[1] << 8)) | (static_cast<DWORD>(t[2] | (t[3] << 8)) << 16);
    at = 8;
  }
  count = word();
  at += 8;  // x, y, cx, cy
  if (!skipText() || !skipText() || !skipText()) return {};  // menu, class, caption
  if (style & DS_SETFONT) {
    at += extended ? 6 : 2;  // size (weight, italic, charset)
    if (!skipText()) return {};
  }
  for (WORD i = 0; i < count; ++i) {
    at = (at + 3) & ~static_cast<std::size_t>(3);
    int id = 0;
    if (extended) {
      if (!has(24)) return {};
      at += 20;  // help id, extended style, style, x, y, cx, cy
      id = static_cast<int>(static_cast<DWORD>(t[at] | (t[at + 1] << 8)) |
                            (static_cast<DWORD>(t[at + 2] | (t[at + 3] << 8)) << 16));
      at += 4;
    } else {
      if (!has(18)) return {};
      at += 16;  // style, extended style, x, y, cx, cy
      id = word();
    }
    if (!skipText() || !skipText() || !has(2)) return {};  // class, text
    const WORD extra = word();  // creation data
    at += extra;
    ids.push_back(id == 0xFFFF || id == -1 ? -1 : id);
  }
  return ids;
}

struct TemplateSearch {
  const std::vector<int>* shown;
  UINT found = 0;
};

BOOL CALLBACK MatchTemplate(HMODULE module, LPCWSTR, LPWSTR name, LONG_PTR param) {
  auto* search = reinterpret_cast<TemplateSearch*>(param);
  if (!IS_INTRESOURCE(name)) return TRUE;
  const UINT id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name));
  if (TemplateControlIds(FindResource(module, "DIALOG", id)) != *search->shown) return TRUE;
  search->found = id;
  return FALSE;
}

// The module's DIALOG resource whose controls are the window's; 0 for none.
UINT TemplateIdOf(HMODULE module, HWND window) {
  std::vector<int> shown;
  for (const HWND c : ChildWindowsOf(window)) shown.push_back(WindowIdOf(c));
  TemplateSearch search{&shown};
  EnumResourceNamesW(module, MAKEINTRESOURCEW(5) /* RT_DIALOG */, &MatchTemplate,
                     reinterpret_cast<LONG_PTR>(&search));
  return search.found;
}

// The button set of a message box, as its type names it.
UINT MessageBoxTypeOf(HWND box) {
  auto has = [&](int id) { return GetDlgItem(box, id) != nullptr; };
  if (has(IDABORT)) return MB_ABORTRETRYIGNORE;
  if (has(IDYES)) return has(IDCANCEL) ? MB_YESNOCANCEL : MB_YESNO;
  if (has(IDRETRY)) return MB_RETRYCANCEL;
  return has(IDCANCEL) ? MB_OKCANCEL : MB_OK;
}

void DriveDialog(HWND window, Caught& caught) {
  const DialogHandler handler = InstalledDialogHandler();
  CDialog standIn(TemplateIdOf(caught.module, window));
  standIn.m_hWnd = window;
  AttachWrappers(window);
  caught.standIn = &standIn;
  // What the dialog shows is drawn before anyone reads it.
  DialogDispatch::Paint(&standIn);
  if (handler) {
    DialogAutomation automation(&standIn);
    handler(automation);
  }
  // A user who walks away: the dialog is closed as with Escape.
  if (!DialogDispatch::Ended(&standIn) && IsWindow(window)) SendDialogCommand(&standIn, IDCANCEL);
  if (!DialogDispatch::Ended(&standIn) && IsWindow(window)) ::EndDialog(window, IDCANCEL);
  if (Caught* still = CaughtOf(window)) still->standIn = nullptr;
  DetachWrappers(window);
  standIn.m_hWnd = nullptr;
}

void RunCaught(HWND window) {
  Caught* caught = CaughtOf(window);
  if (!caught) return;
  if (IsColourDialogWindow(window)) {
    const ColorDialogHandler handler = InstalledColorDialogHandler();
    // The handler sees the colour the dialog opened on; the flags the
    // module opened it with are not in the window, so none but that.
    CColorDialog standIn(ColourDialogShows(window), CC_RGBINIT);
    ColorDialogAutomation automation(&standIn);
    if (handler) handler(automation);
    AnswerColourDialog(window, automation.Confirmed(), standIn.m_cc.rgbResult);
  } else if (IsMessageBoxWindow(window)) {
    const MessageBoxHandler handler = InstalledMessageBoxHandler();
    MessageBoxAutomation automation = ReadMessageBox(window, MessageBoxTypeOf(window));
    if (handler) handler(automation);
    PressMessageBoxButton(window, automation.Pressed());
  } else {
    DriveDialog(window, *caught);
  }
}

LRESULT CALLBACK CaughtProc(HWND window, UINT message, WPARAM wp, LPARAM lp) {
  Caught* caught = CaughtOf(window);
  if (!caught) return DefWindowProcW(window, message, wp, lp);
  const WNDPROC own = caught->own;
  switch (message) {
    case WM_SHOWWINDOW:
      if (wp && !caught->shown) {
        caught->shown = true;
        PostMessageW(window, kRunModuleAutomation, 0, 0);
      }
      break;
    case kRunModuleAutomation:
      RunCaught(window);
      return 0;
    case WM_COMMAND:
      if (HIWORD(wp) == BN_CLICKED) caught->lastCommand = LOWORD(wp);
      break;
    case WM_NCDESTROY:
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(own));
      t_caught->erase(window);
      return CallWindowProcW(own, window, message, wp, lp);
    default:
      break;
  }
  const LRESULT result = CallWindowProcW(own, window, message, wp, lp);
  // EndDialog hides the window: the dialog ended with the command it took.
  if (message == WM_WINDOWPOSCHANGED) {
    Caught* now = CaughtOf(window);
    if (now && now->standIn && now->shown && !IsWindowVisible(window) &&
        !DialogDispatch::Ended(now->standIn))
      DialogDispatch::MarkEnded(now->standIn, now->lastCommand);
  }
  return result;
}

HMODULE ThisModule() { return ModuleFromAddress(reinterpret_cast<const void*>(&TemplateIdOf)); }

LRESULT CALLBACK CatchModuleWindows(int code, WPARAM wp, LPARAM lp) {
  if (code == HCBT_CREATEWND) {
    const HWND window = reinterpret_cast<HWND>(wp);
    const CREATESTRUCTW* create = reinterpret_cast<CBT_CREATEWNDW*>(lp)->lpcs;
    // This copy's own dialogs reach its handlers already.
    if (!(create->style & WS_CHILD) && WindowClassOf(window) == "#32770" &&
        create->hInstance != ThisModule() && !CaughtOf(window)) {
      Caught caught;
      caught.module = create->hInstance;
      caught.own = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CaughtProc)));
      (*t_caught)[window] = caught;
    }
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}

}  // namespace

ModuleDialogAutomation::ModuleDialogAutomation() {
  if (t_scopes++ > 0) return;
  if (!t_caught) t_caught = new std::map<HWND, Caught>();
  t_moduleHook = SetWindowsHookExW(WH_CBT, &CatchModuleWindows, nullptr, GetCurrentThreadId());
  m_hook = t_moduleHook;
}

ModuleDialogAutomation::~ModuleDialogAutomation() {
  if (--t_scopes > 0) return;
  if (t_moduleHook) UnhookWindowsHookEx(t_moduleHook);
  t_moduleHook = nullptr;
  m_hook = nullptr;
}

}  // namespace dravik::platform
