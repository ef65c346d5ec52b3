// The dialog-window layer: modal dialogs built from dialog templates in the
// current resource module, their controls, the standard colour dialog, the
// application message box, solid brushes and device contexts. The classes
// follow the shape of the system's user-interface class library so that the
// property dialogs read the same on every platform.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dravik/platform/runtime.h"

#if !defined(_WIN32)
// Window, control and message constants, with the system's values so that
// templates and code mean the same everywhere.
inline constexpr DWORD WS_POPUP = 0x80000000u;
inline constexpr DWORD WS_CHILD = 0x40000000u;
inline constexpr DWORD WS_VISIBLE = 0x10000000u;
inline constexpr DWORD WS_DISABLED = 0x08000000u;
inline constexpr DWORD WS_CAPTION = 0x00C00000u;
inline constexpr DWORD WS_BORDER = 0x00800000u;
inline constexpr DWORD WS_DLGFRAME = 0x00400000u;
inline constexpr DWORD WS_VSCROLL = 0x00200000u;
inline constexpr DWORD WS_HSCROLL = 0x00100000u;
inline constexpr DWORD WS_SYSMENU = 0x00080000u;
inline constexpr DWORD WS_GROUP = 0x00020000u;
inline constexpr DWORD WS_TABSTOP = 0x00010000u;

inline constexpr DWORD DS_SETFONT = 0x40u;
inline constexpr DWORD DS_MODALFRAME = 0x80u;
inline constexpr DWORD DS_CENTER = 0x800u;

inline constexpr DWORD BS_PUSHBUTTON = 0x0u;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x1u;
inline constexpr DWORD BS_CHECKBOX = 0x2u;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x3u;
inline constexpr DWORD BS_RADIOBUTTON = 0x4u;
inline constexpr DWORD BS_3STATE = 0x5u;
inline constexpr DWORD BS_AUTO3STATE = 0x6u;
inline constexpr DWORD BS_GROUPBOX = 0x7u;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x9u;
inline constexpr DWORD BS_TYPEMASK = 0xFu;

inline constexpr DWORD ES_LEFT = 0x0u;
inline constexpr DWORD ES_CENTER = 0x1u;
inline constexpr DWORD ES_RIGHT = 0x2u;
inline constexpr DWORD ES_MULTILINE = 0x4u;
inline constexpr DWORD ES_AUTOHSCROLL = 0x80u;
inline constexpr DWORD ES_READONLY = 0x800u;
inline constexpr DWORD ES_NUMBER = 0x2000u;

inline constexpr DWORD SS_LEFT = 0x0u;
inline constexpr DWORD SS_CENTER = 0x1u;
inline constexpr DWORD SS_RIGHT = 0x2u;
inline constexpr DWORD SS_BLACKRECT = 0x4u;
inline constexpr DWORD SS_BLACKFRAME = 0x7u;
inline constexpr DWORD SS_TYPEMASK = 0x1Fu;

inline constexpr DWORD CBS_SIMPLE = 0x1u;
inline constexpr DWORD CBS_DROPDOWN = 0x2u;
inline constexpr DWORD CBS_DROPDOWNLIST = 0x3u;
inline constexpr DWORD CBS_AUTOHSCROLL = 0x40u;
inline constexpr DWORD CBS_SORT = 0x100u;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDC_STATIC = -1;

// Notification codes of WM_COMMAND.
inline constexpr UINT BN_CLICKED = 0;
inline constexpr UINT CBN_SELCHANGE = 1;
inline constexpr UINT EN_CHANGE = 0x300;

inline constexpr UINT BST_UNCHECKED = 0;
inline constexpr UINT BST_CHECKED = 1;
inline constexpr int CB_ERR = -1;

inline constexpr UINT MB_OK = 0x0u;
inline constexpr UINT MB_ICONEXCLAMATION = 0x30u;

inline constexpr DWORD CC_RGBINIT = 0x1u;
inline constexpr DWORD CC_FULLOPEN = 0x2u;
inline constexpr DWORD CC_PREVENTFULLOPEN = 0x4u;

inline constexpr UINT SWP_NOSIZE = 0x1u;
inline constexpr UINT SWP_NOMOVE = 0x2u;
inline constexpr UINT SWP_NOZORDER = 0x4u;
inline constexpr UINT SWP_NOACTIVATE = 0x10u;

inline constexpr UINT RDW_INVALIDATE = 0x1u;
inline constexpr UINT RDW_ERASE = 0x4u;
inline constexpr UINT RDW_ALLCHILDREN = 0x80u;
inline constexpr UINT RDW_UPDATENOW = 0x100u;

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOW = 5;

using INT_PTR = std::intptr_t;

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
};

// What the colour dialog is opened with and gives back.
struct CHOOSECOLOR {
  DWORD lStructSize;
  HWND hwndOwner;
  COLORREF rgbResult;
  COLORREF* lpCustColors;
  DWORD Flags;
};
#else
// The system headers leave the static-control identifier to the resource
// compiler's headers.
#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
#endif

namespace dravik::platform {

// ---- Dialog templates -------------------------------------------------------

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

// Reads the decimal number at the start of a field's text: leading blanks,
// an optional sign, digits with an optional point, an optional exponent,
// up to the first character that cannot continue it ("1.5s" reads 1.5,
// "0x10" reads 0). False, leaving *value, when the text starts with no
// number ("abc", "", "inf", ".e1"). Rounded once to the type read.
DRAVIK_PLATFORM_API bool ReadDecimal(std::string_view text, float* value);
DRAVIK_PLATFORM_API bool ReadDecimal(std::string_view text, double* value);
// Reads a field as a decimal integer: blanks, an optional minus sign (when
// `isSigned`) and digits, nothing after them, within the 32-bit range.
DRAVIK_PLATFORM_API bool ReadDialogInteger(std::string_view text, bool isSigned, UINT* value);

// ---- Graphics ---------------------------------------------------------------

class DRAVIK_PLATFORM_API CBrush {
 public:
  CBrush() = default;
  ~CBrush();
  CBrush(const CBrush&) = delete;
  CBrush& operator=(const CBrush&) = delete;
  BOOL CreateSolidBrush(COLORREF colour);
  BOOL DeleteObject();
  HBRUSH GetSafeHandle() const { return m_handle; }

 private:
  HBRUSH m_handle = nullptr;
};

// Colour of a live brush; false for a handle that is no brush.
DRAVIK_PLATFORM_API bool GetBrushColour(HBRUSH brush, COLORREF* colour);
// Live brushes and device contexts, for leak checks.
DRAVIK_PLATFORM_API std::size_t LiveBrushes();
DRAVIK_PLATFORM_API std::size_t LiveDeviceContexts();

// A device context whose drawing lands in one window's pixel surface.
class DRAVIK_PLATFORM_API CDC {
 public:
  ~CDC();
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;
  HDC GetSafeHdc() const { return m_hDC; }
  // Fills a rectangle of client coordinates; nothing without a brush.
  void FillRect(LPCRECT rect, CBrush* brush);

 private:
  friend class CWnd;
  explicit CDC(HWND target);
  HDC m_hDC = nullptr;  // the window drawn into
};

// ---- Windows ----------------------------------------------------------------

class DRAVIK_PLATFORM_API CWnd {
 public:
  CWnd() = default;
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND GetSafeHwnd() const { return m_hWnd; }
  // The child control with `id`, or null.
  CWnd* GetDlgItem(int id) const;
  int GetDlgCtrlID() const;

  void SetWindowText(const char* text);
  // Copies at most max - 1 characters and a terminating zero; returns the
  // number copied.
  int GetWindowText(char* buffer, int max) const;
  std::string GetWindowText() const;
  int GetWindowTextLength() const;

  void SetDlgItemText(int id, const char* text);
  int GetDlgItemText(int id, char* buffer, int max) const;
  // Reads a field as an optionally signed decimal integer: leading blanks,
  // an optional minus sign (when `isSigned`) and digits, nothing after them.
  // Anything else gives 0 and *translated FALSE.
  UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL isSigned = TRUE) const;
  void CheckDlgButton(int id, UINT check);
  UINT IsDlgButtonChecked(int id) const;

  // Rectangles: the window in screen pixels, the client area from (0, 0).
  void GetWindowRect(LPRECT rect) const;
  void GetClientRect(LPRECT rect) const;
  BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
  BOOL ShowWindow(int command);
  BOOL IsWindowVisible() const;
  BOOL EnableWindow(BOOL enable);
  BOOL IsWindowEnabled() const;

  void Invalidate(BOOL erase = TRUE);
  void UpdateWindow();
  BOOL RedrawWindow(LPCRECT update = nullptr, void* region = nullptr,
                    UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);

  CDC* GetDC();
  int ReleaseDC(CDC* dc);
  CDC* BeginPaint(PAINTSTRUCT* paint);
  void EndPaint(PAINTSTRUCT* paint);

  HWND m_hWnd = nullptr;
};

class DRAVIK_PLATFORM_API CButton : public CWnd {
 public:
  int GetCheck() const;
  void SetCheck(int check);
};

class DRAVIK_PLATFORM_API CEdit : public CWnd {};
class DRAVIK_PLATFORM_API CStatic : public CWnd {};

class DRAVIK_PLATFORM_API CComboBox : public CWnd {
 public:
  int AddString(const char* text);
  int GetCount() const;
  int GetCurSel() const;
  // -1 clears the selection; an index past the list fails with CB_ERR.
  int SetCurSel(int index);
  int GetLBText(int index, std::string& text) const;
  void ResetContent();
};

// A modal dialog made from a dialog template of the current resource module.
// Dialog units become pixels with the font's base units (MS Sans Serif 8 pt:
// 6 x 13), x * cx / 4 and y * cy / 8 rounded; the window adds the classic
// 3-pixel dialog frame and a 19-pixel caption around the client area.
class DRAVIK_PLATFORM_API CDialog : public CWnd {
 public:
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);
  ~CDialog() override;

  // Creates the dialog, runs it until EndDialog and destroys its window.
  // Returns the value given to EndDialog, or -1 when the dialog cannot be
  // created (no such template, or one that is already running).
  virtual INT_PTR DoModal();
  void EndDialog(int result);
  UINT TemplateId() const { return m_templateId; }

 protected:
  // Default: sends the template's dialog-init list to the controls.
  virtual BOOL OnInitDialog();
  // Default: ends the dialog with IDOK / IDCANCEL.
  virtual void OnOK();
  virtual void OnCancel();
  // Default handling of the window-shown message: nothing to do.
  virtual void OnShowWindow(BOOL show, UINT status);
  // Default: begins and ends painting, which validates the window.
  virtual void OnPaint();

  // Control notifications routed to members of the derived dialog. The map
  // ends with an entry whose handler is null.
  using CommandHandler = void (CDialog::*)();
  struct CommandEntry {
    UINT code;
    int id;
    CommandHandler handler;
  };
  virtual const CommandEntry* GetCommandMap() const { return nullptr; }

 private:
  friend struct DialogDispatch;
  UINT m_templateId;
  CWnd* m_parent;
  bool m_running = false;
  bool m_ended = false;
  INT_PTR m_result = 0;
};

// The standard colour dialog.
class DRAVIK_PLATFORM_API CColorDialog {
 public:
  explicit CColorDialog(COLORREF initial = 0, DWORD flags = 0, CWnd* parent = nullptr);
  ~CColorDialog();
  CColorDialog(const CColorDialog&) = delete;
  CColorDialog& operator=(const CColorDialog&) = delete;
  // IDOK when the user confirms a colour, IDCANCEL otherwise.
  INT_PTR DoModal();
  COLORREF GetColor() const { return m_cc.rgbResult; }

  CHOOSECOLOR m_cc{};

 private:
  COLORREF m_custom[16]{};
};

// The application message box; returns the button pressed.
DRAVIK_PLATFORM_API int AfxMessageBox(const char* text, UINT type = MB_OK);

// ---- Automation -------------------------------------------------------------
//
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
  void* m_hook = nullptr;
};

// Live dialog objects (modal dialogs and colour dialogs).
DRAVIK_PLATFORM_API std::size_t LiveDialogs();

}  // namespace dravik::platform
