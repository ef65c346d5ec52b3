// The dialog class library: modal dialogs built from dialog templates in the
// current resource module, their controls, the standard colour dialog, the
// application message box, solid brushes and device contexts. The classes
// follow the shape of the system's user-interface class library so that the
// property dialogs read the same on every platform. Its neighbours, each for
// its own readers: dialog_template.h (the template parser),
// decimal_text.h (what a field's number reads as) and dialog_automation.h
// (what stands in for the user).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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

// Live dialog objects (modal dialogs and colour dialogs).
DRAVIK_PLATFORM_API std::size_t LiveDialogs();

}  // namespace dravik::platform
