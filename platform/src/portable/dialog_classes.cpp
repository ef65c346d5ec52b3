// The dialog class library: what its classes do alike over either backend.
// Each backend (runtime/dialog_backend.cpp without a display,
// windows/dialog_backend.cpp on the system's windows) answers the window
// operations of dialog_backend.h and the members that touch its windows.
#include <algorithm>
#include <atomic>
#include <memory>
#include <string>

#include "dialog_backend.h"
#include "dravik/platform/decimal_text.h"

namespace dravik::platform {

namespace {

std::atomic<std::size_t> g_liveDialogs{0};

// The application's name: the stem of the module whose resources are
// selected.
std::string MessageBoxCaption() {
  std::string caption = ModuleFileName(CurrentResourceModule());
  if (const auto slash = caption.find_last_of("/\\"); slash != std::string::npos)
    caption.erase(0, slash + 1);
  if (const auto dot = caption.find('.'); dot != std::string::npos) caption.erase(dot);
  return caption;
}

}  // namespace

std::unique_ptr<CWnd> MakeControlWrapper(ControlKind kind) {
  switch (kind) {
    case ControlKind::Button: return std::make_unique<CButton>();
    case ControlKind::Edit: return std::make_unique<CEdit>();
    case ControlKind::Static: return std::make_unique<CStatic>();
    case ControlKind::ComboBox: return std::make_unique<CComboBox>();
    default: return std::make_unique<CWnd>();
  }
}

// ---- CWnd ------------------------------------------------------------------------

CWnd::~CWnd() = default;

int CWnd::GetDlgCtrlID() const { return WindowIdOf(m_hWnd); }

std::string CWnd::GetWindowText() const { return WindowTextOf(m_hWnd); }

int CWnd::GetWindowText(char* buffer, int max) const {
  if (!buffer || max <= 0) return 0;
  const std::string text = GetWindowText();
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(max - 1));
  text.copy(buffer, n);
  buffer[n] = 0;
  return static_cast<int>(n);
}

int CWnd::GetWindowTextLength() const { return static_cast<int>(GetWindowText().size()); }

void CWnd::SetDlgItemText(int id, const char* text) {
  if (CWnd* c = GetDlgItem(id)) c->SetWindowText(text);
}

int CWnd::GetDlgItemText(int id, char* buffer, int max) const {
  if (CWnd* c = GetDlgItem(id)) return c->GetWindowText(buffer, max);
  if (buffer && max > 0) buffer[0] = 0;
  return 0;
}

// The same reading on every platform, not the system's, which also takes a
// plus sign and other blanks.
UINT CWnd::GetDlgItemInt(int id, BOOL* translated, BOOL isSigned) const {
  if (translated) *translated = FALSE;
  const CWnd* c = GetDlgItem(id);
  UINT value = 0;
  if (!c || !ReadDialogInteger(c->GetWindowText(), isSigned != FALSE, &value)) return 0;
  if (translated) *translated = TRUE;
  return value;
}

void CWnd::CheckDlgButton(int id, UINT check) {
  if (auto* b = dynamic_cast<CButton*>(GetDlgItem(id))) b->SetCheck(static_cast<int>(check));
}

UINT CWnd::IsDlgButtonChecked(int id) const {
  auto* b = dynamic_cast<CButton*>(GetDlgItem(id));
  return b ? static_cast<UINT>(b->GetCheck()) : 0;
}

// ---- CDialog ---------------------------------------------------------------------

CDialog::CDialog(UINT templateId, CWnd* parent) : m_templateId(templateId), m_parent(parent) {
  ++g_liveDialogs;
}

CDialog::~CDialog() {
  DestroyDialogWindowOf(m_hWnd);
  m_hWnd = nullptr;
  --g_liveDialogs;
}

void CDialog::EndDialog(int result) {
  if (!m_running || m_ended) return;
  m_ended = true;
  m_result = result;
  EndDialogWindow(m_hWnd, result);
}

void CDialog::OnOK() { EndDialog(IDOK); }
void CDialog::OnCancel() { EndDialog(IDCANCEL); }
void CDialog::OnShowWindow(BOOL, UINT) {}

void CDialog::OnPaint() {
  PAINTSTRUCT ps;
  BeginPaint(&ps);
  EndPaint(&ps);
}

// ---- Colour dialog and message box ------------------------------------------------

CColorDialog::CColorDialog(COLORREF initial, DWORD flags, CWnd* parent) {
  m_cc.lStructSize = sizeof m_cc;
  m_cc.hwndOwner = parent ? parent->GetSafeHwnd() : nullptr;
  m_cc.rgbResult = initial;
  m_cc.lpCustColors = m_custom;
  m_cc.Flags = flags;
  ++g_liveDialogs;
}

CColorDialog::~CColorDialog() { --g_liveDialogs; }

int AfxMessageBox(const char* text, UINT type) {
  const int pressed = RunMessageBox(text ? text : "", MessageBoxCaption(), type);
  // A box with only an OK button answers OK however it is closed.
  if ((type & 0xFu) == MB_OK) return IDOK;
  return pressed;
}

std::size_t LiveDialogs() { return g_liveDialogs.load(); }

}  // namespace dravik::platform
