// The headless backend of the dialog-window layer: windows are plain
// records with a pixel surface each, messages are delivered synchronously,
// and the user is whoever installed the automation handlers. The automation
// reads and drives these windows through the functions of dialog_backend.h
// at the end of this file.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "../portable/dialog_backend.h"
#include "dravik/platform/dialog_template.h"

namespace dravik::platform {

namespace {

// Metrics of the classic window frame at 96 dpi.
constexpr int kDialogFrame = 3;
constexpr int kCaption = 19;
constexpr int kClosedComboHeight = 21;
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
// A COLORREF holds blue, green and red from the high byte down, so this is red 0xD4, green 0xD0,
// blue 0xC8.
constexpr COLORREF kFaceColour = 0x00C8D0D4;  // button face
constexpr COLORREF kWindowColour = 0x00FFFFFF;
constexpr COLORREF kFrameColour = 0x00000000;

// Messages of the dialog-init lists that add a string to a list.
constexpr UINT kInitAddStringLB = 0x0401;
constexpr UINT kInitAddStringCB = 0x0403;
constexpr UINT kInitAddStringAfx = 0x1234;

// One record type serves dialogs and controls. A dialog has dialog set and no parent; a control
// has a parent and owns the CWnd that GetDlgItem hands out. The address of the record is its HWND,
// so a record must not move while it is live.
struct Window {
  ControlKind kind = ControlKind::Other;
  Window* parent = nullptr;
  std::vector<std::unique_ptr<Window>> children;  // template order
  CWnd* wrapper = nullptr;
  std::unique_ptr<CWnd> ownedWrapper;  // controls; a dialog is its own
  CDialog* dialog = nullptr;  // set for a dialog's own window only
  int id = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  std::string className;
  std::string text;
  RECT rect{};  // window rectangle, screen pixels
  int frame = 0;
  int caption = 0;
  int check = 0;
  std::vector<std::string> entries;
  int selection = -1;
  int surfaceWidth = 0;
  int surfaceHeight = 0;
  // Row by row, surfaceWidth pixels to a row, covering the client area only; empty when either
  // side is zero.
  std::vector<COLORREF> surface;
  bool needsPaint = false;
  // Owned by this record from BeginPaint to EndPaint, null otherwise.
  CDC* paintDc = nullptr;
};

// Each dialog lives on the thread that runs it; only the set of live
// windows, which checks handles, is shared between threads.
std::mutex g_windowsMutex;
std::set<const Window*>& LiveWindows() {
  static auto* windows = new std::set<const Window*>();
  return *windows;
}
void AddWindow(const Window* w) {
  std::lock_guard lock(g_windowsMutex);
  LiveWindows().insert(w);
}
void RemoveWindow(const Window* w) {
  std::lock_guard lock(g_windowsMutex);
  LiveWindows().erase(w);
}
bool IsLive(const Window* w) {
  std::lock_guard lock(g_windowsMutex);
  return LiveWindows().count(w) != 0;
}

std::atomic<std::size_t> g_liveDcs{0};

// Turns a handle into its record. The address is looked up in the live set before anything reads
// through it, so a handle that is not in the set gives null. The lock is gone on return, so the
// result is good only until the window is destroyed; code that runs a handler in between has to
// look it up again.
Window* W(HWND h) {
  auto* w = reinterpret_cast<Window*>(h);
  return w && IsLive(w) ? w : nullptr;
}
HWND H(Window* w) { return reinterpret_cast<HWND>(w); }

// Searches in template order, so of several controls with the same id the first is found.
Window* Child(const Window* w, int id) {
  if (!w) return nullptr;
  for (const auto& c : w->children)
    if (c->id == id) return c.get();
  return nullptr;
}

// With a frame of 3 and a caption of 19, a window at {0, 0, 206, 125} has the client area {3, 22,
// 203, 122}. A window smaller than its frame gets an empty area, not a negative size, which
// ResizeSurface needs for its buffer length.
RECT ClientRectOnScreen(const Window* w) {
  RECT r = w->rect;
  r.left += w->frame;
  r.right -= w->frame;
  r.top += w->frame + w->caption;
  r.bottom -= w->frame;
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// Discards what was drawn and fills with the face colour, so the caller has to see to repainting.
// Controls have no frame or caption here, so their surface is the whole window rectangle.
void ResizeSurface(Window* w) {
  const RECT c = ClientRectOnScreen(w);
  w->surfaceWidth = c.right - c.left;
  w->surfaceHeight = c.bottom - c.top;
  w->surface.assign(static_cast<std::size_t>(w->surfaceWidth) * w->surfaceHeight, kFaceColour);
}

// What a control draws of itself: its background and, for the frame and
// rectangle statics, the black frame or fill.
void PaintOwnLook(Window* w) {
  const bool white =
      w->kind == ControlKind::Edit || (w->kind == ControlKind::ComboBox && ComboHasEdit(w->style));
  std::fill(w->surface.begin(), w->surface.end(), white ? kWindowColour : kFaceColour);
  if (w->kind != ControlKind::Static) return;
  const DWORD type = w->style & SS_TYPEMASK;
  const int width = w->surfaceWidth, height = w->surfaceHeight;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool edge = x == 0 || y == 0 || x == width - 1 || y == height - 1;
      // A 4 by 3 black frame colours 10 pixels and leaves the inner 2; a black rectangle colours
      // all 12.
      if (type == SS_BLACKRECT || (type == SS_BLACKFRAME && edge))
        w->surface[static_cast<std::size_t>(y) * width + x] = kFrameColour;
    }
  }
}

// Builds the dialog's window and its controls from the template.
Window* CreateDialogWindow(CDialog* dialog, const DialogTemplate& t, const CWnd* parent) {
  // The caller has to free the result with DestroyDialogWindow and store the handle in the
  // dialog's m_hWnd; only the control wrappers get their handles here.
  auto* w = new Window();
  w->dialog = dialog;
  w->wrapper = dialog;
  w->style = t.style;
  w->exStyle = t.exStyle;
  w->className = "#32770";
  w->text = t.caption;
  const DialogBaseUnits units = (t.style & DS_SETFONT) ? BaseUnitsForFont(t.fontFace, t.fontPoints)
                                                      : DialogBaseUnits{8, 16};
  // Template units are a quarter of the base width and an eighth of the base height: with the base
  // {8, 16}, 10 units make 20 pixels either way.
  auto px = [&](int du) { return MulDiv(du, units.cx, 4); };
  auto py = [&](int du) { return MulDiv(du, units.cy, 8); };
  // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so both must be set; testing for
  // either one would give a merely bordered window a caption.
  if ((t.style & WS_CAPTION) == WS_CAPTION) w->caption = kCaption;
  if (t.style & (DS_MODALFRAME | WS_DLGFRAME)) w->frame = kDialogFrame;
  else if (t.style & WS_BORDER) w->frame = 1;
  const int clientW = px(t.cx), clientH = py(t.cy);
  // A 200 by 100 client area with a caption and a dialog frame makes a window of 206 by 125.
  const int width = clientW + 2 * w->frame, height = clientH + 2 * w->frame + w->caption;
  int left = px(t.x), top = py(t.y);
  // Template positions count from the client area of the owner if that is a live window, otherwise
  // from the corner of the screen.
  if (const Window* owner = parent ? W(parent->GetSafeHwnd()) : nullptr) {
    const RECT c = ClientRectOnScreen(owner);
    left += c.left;
    top += c.top;
  }
  // Centring replaces the position worked out above: a 206 by 125 window goes to 409, 321.
  if (t.style & DS_CENTER) {
    left = (kScreenWidth - width) / 2;
    top = (kScreenHeight - height) / 2;
  }
  w->rect = {left, top, left + width, top + height};
  ResizeSurface(w);
  AddWindow(w);
  const RECT client = ClientRectOnScreen(w);
  for (const auto& c : t.controls) {
    auto child = std::make_unique<Window>();
    child->kind = KindOfClass(c.className);
    child->parent = w;
    child->ownedWrapper = MakeControlWrapper(child->kind);
    child->wrapper = child->ownedWrapper.get();
    child->wrapper->m_hWnd = H(child.get());
    child->id = c.id;
    child->style = c.style;
    child->exStyle = c.exStyle;
    child->className = c.className;
    child->text = c.text;
    int h = py(c.cy);
    // A drop-down combo's template height is that of its open list.
    if (child->kind == ControlKind::ComboBox && (c.style & 0x3u) != CBS_SIMPLE)
      h = std::min(h, kClosedComboHeight);
    // The template counts from the dialog's client corner, but rectangles are kept in screen
    // pixels, so moving the dialog has to shift its controls too.
    const int x = client.left + px(c.x), y = client.top + py(c.y);
    child->rect = {x, y, x + px(c.cx), y + h};
    if (child->kind == ControlKind::ComboBox || child->kind == ControlKind::Edit) child->text.clear();
    ResizeSurface(child.get());
    PaintOwnLook(child.get());
    AddWindow(child.get());
    w->children.push_back(std::move(child));
  }
  return w;
}

// Each record leaves the live set before it is freed, so W does not hand out freed memory. Control
// wrappers die with their records, which ends the life of pointers from GetDlgItem. The dialog's
// own m_hWnd is not cleared here.
void DestroyDialogWindow(Window* w) {
  for (auto& c : w->children) {
    delete c->paintDc;
    c->wrapper->m_hWnd = nullptr;
    RemoveWindow(c.get());
  }
  delete w->paintDc;
  RemoveWindow(w);
  delete w;
}

Window* DialogWindowOf(const CDialog* d) { return d ? W(d->GetSafeHwnd()) : nullptr; }

// Stricter than the visible flag: a control must also overlap the client area of its dialog. With
// a client right edge of 203, a control that starts at 203 is not shown, while one that starts at
// 202 can be.
bool Shown(const Window* w) {
  if (!w || !(w->style & WS_VISIBLE)) return false;
  const Window* d = w->parent;
  if (!d) return true;
  if (!(d->style & WS_VISIBLE)) return false;
  const RECT c = ClientRectOnScreen(d);
  return w->rect.left < c.right && w->rect.right > c.left && w->rect.top < c.bottom &&
         w->rect.bottom > c.top;
}

bool IsEnabled(const Window* w) {
  return w && !(w->style & WS_DISABLED) && !(w->parent && (w->parent->style & WS_DISABLED));
}

int ComboAdd(Window* w, const std::string& text) {
  if (w->kind != ControlKind::ComboBox && w->kind != ControlKind::ListBox) return CB_ERR;
  if (w->style & CBS_SORT) {
    // The place found is after equal entries, ignoring case: adding "beta" to "Alpha", "Beta",
    // "Gamma" gives index 2.
    auto it = std::upper_bound(w->entries.begin(), w->entries.end(), text,
                               [](const std::string& a, const std::string& b) {
                                 return std::lexicographical_compare(
                                     a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
                                       return std::tolower(static_cast<unsigned char>(x)) <
                                              std::tolower(static_cast<unsigned char>(y));
                                     });
                               });
    const int index = static_cast<int>(it - w->entries.begin());
    w->entries.insert(it, text);
    // An entry put at or before the selected one pushes that one down, so the index follows to
    // keep the same entry selected.
    if (w->selection >= index) ++w->selection;
    return index;
  }
  w->entries.push_back(text);
  return static_cast<int>(w->entries.size()) - 1;
}

// Index -1 asks for no selection; it clears the selection and answers CB_ERR, just as an index out
// of range does. The text of a combo box follows the selection, that of a list box is left alone.
int ComboSelect(Window* w, int index) {
  if (w->kind != ControlKind::ComboBox && w->kind != ControlKind::ListBox) return CB_ERR;
  if (index < -1 || index >= static_cast<int>(w->entries.size())) {
    w->selection = -1;
    if (w->kind == ControlKind::ComboBox) w->text.clear();
    return CB_ERR;
  }
  w->selection = index;
  if (w->kind == ControlKind::ComboBox) w->text = index >= 0 ? w->entries[index] : std::string();
  return index < 0 ? CB_ERR : index;
}

}  // namespace

// The flag changes first, so OnShowWindow sees the new state. The message is sent even if the flag
// was already so; ShowWindow therefore compares before it calls this.
void DialogDispatch::Show(CDialog* d, BOOL show) {
  if (Window* w = DialogWindowOf(d)) {
    if (show) w->style |= WS_VISIBLE;
    else w->style &= ~WS_VISIBLE;
  }
  d->OnShowWindow(show, 0);
}

void DialogDispatch::Paint(CDialog* d) {
  Window* w = DialogWindowOf(d);
  // While the dialog is hidden needsPaint stays set, so the painting waits for a later call.
  if (!w || !w->needsPaint || !(w->style & WS_VISIBLE)) return;
  // The handler may destroy the window, so w is not used after this and the window is looked up
  // again.
  d->OnPaint();
  // A handler that never validates would be painted again forever.
  if (Window* again = DialogWindowOf(d)) again->needsPaint = false;
}

// ---- CDC ---------------------------------------------------------------------

CDC::CDC(HWND target) : m_hDC(reinterpret_cast<HDC>(target)) { ++g_liveDcs; }
CDC::~CDC() { --g_liveDcs; }

// The context carries its window's handle, so drawing after the window was destroyed finds no
// record and does nothing. The rectangle is in client pixels with right and bottom excluded: on a
// 200 by 100 surface, {-5, 90, 50, 120} fills 50 by 10 pixels.
void CDC::FillRect(LPCRECT rect, CBrush* brush) {
  Window* w = W(reinterpret_cast<HWND>(m_hDC));
  COLORREF colour = 0;
  if (!w || !rect || !brush || !GetBrushColour(brush->GetSafeHandle(), &colour)) return;
  const int left = std::max(0, static_cast<int>(rect->left));
  const int top = std::max(0, static_cast<int>(rect->top));
  const int right = std::min(w->surfaceWidth, static_cast<int>(rect->right));
  const int bottom = std::min(w->surfaceHeight, static_cast<int>(rect->bottom));
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x)
      w->surface[static_cast<std::size_t>(y) * w->surfaceWidth + x] = colour;
}

std::size_t LiveDeviceContexts() { return g_liveDcs.load(); }

// ---- CWnd ----------------------------------------------------------------------

CWnd* CWnd::GetDlgItem(int id) const {
  // The wrapper belongs to the control's record: callers must not delete it or keep it past the
  // dialog's window.
  Window* c = Child(W(m_hWnd), id);
  return c ? c->wrapper : nullptr;
}

void CWnd::SetWindowText(const char* text) {
  if (Window* w = W(m_hWnd)) w->text = text ? text : "";
}

void CWnd::GetWindowRect(LPRECT rect) const {
  const Window* w = W(m_hWnd);
  if (rect) *rect = w ? w->rect : RECT{};
}

void CWnd::GetClientRect(LPRECT rect) const {
  const Window* w = W(m_hWnd);
  if (rect) *rect = w ? RECT{0, 0, w->surfaceWidth, w->surfaceHeight} : RECT{};
}

BOOL CWnd::SetWindowPos(const CWnd*, int x, int y, int cx, int cy, UINT flags) {
  Window* w = W(m_hWnd);
  if (!w) return FALSE;
  // The headless screen has one stack of top-level windows and nothing
  // changes its order, so SWP_NOZORDER holds without more.
  const LONG oldLeft = w->rect.left, oldTop = w->rect.top;
  LONG width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
  LONG left = oldLeft, top = oldTop;
  // A control's x and y count from its parent's client area, a dialog's from the corner of the
  // screen.
  if (!(flags & SWP_NOMOVE)) {
    left = x;
    top = y;
    if (w->parent) {
      const RECT c = ClientRectOnScreen(w->parent);
      left += c.left;
      top += c.top;
    }
  }
  if (!(flags & SWP_NOSIZE)) {
    width = std::max(0, cx);
    height = std::max(0, cy);
  }
  // Moving a dialog from 100, 100 to 130, 90 gives 30 and -10, which are added to the screen
  // rectangles of its controls.
  const LONG dx = left - oldLeft, dy = top - oldTop;
  w->rect = {left, top, left + width, top + height};
  for (auto& c : w->children) {  // children move with their parent
    c->rect.left += dx;
    c->rect.right += dx;
    c->rect.top += dy;
    c->rect.bottom += dy;
  }
  // A size request wipes the surface even if the size stays the same. Controls redraw their own
  // look at once; a dialog waits for its next paint.
  if (!(flags & SWP_NOSIZE)) {
    ResizeSurface(w);
    if (!w->dialog) PaintOwnLook(w);
    w->needsPaint = true;
  }
  return TRUE;
}

BOOL CWnd::ShowWindow(int command) {
  Window* w = W(m_hWnd);
  if (!w) return FALSE;
  const BOOL was = (w->style & WS_VISIBLE) ? TRUE : FALSE;
  if (w->dialog) {
    // OnShowWindow is sent only when the visibility really changes. Any command but SW_HIDE counts
    // as showing.
    if ((command != SW_HIDE) != (was != FALSE)) DialogDispatch::Show(w->dialog, command != SW_HIDE);
  } else if (command == SW_HIDE) {
    w->style &= ~WS_VISIBLE;
  } else {
    w->style |= WS_VISIBLE;
  }
  return was;
}

// Looks at the flags of the window and its parent only; a control that lies outside its dialog's
// client area still counts as visible, unlike in Shown.
BOOL CWnd::IsWindowVisible() const {
  const Window* w = W(m_hWnd);
  if (!w || !(w->style & WS_VISIBLE)) return FALSE;
  return w->parent && !(w->parent->style & WS_VISIBLE) ? FALSE : TRUE;
}

BOOL CWnd::EnableWindow(BOOL enable) {
  Window* w = W(m_hWnd);
  if (!w) return FALSE;
  // The answer is the state before the call: TRUE if the window was disabled.
  const BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
  if (enable) w->style &= ~WS_DISABLED;
  else w->style |= WS_DISABLED;
  return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const { return IsEnabled(W(m_hWnd)) ? TRUE : FALSE; }

void CWnd::Invalidate(BOOL) {
  if (Window* w = W(m_hWnd)) w->needsPaint = true;
}

void CWnd::UpdateWindow() {
  Window* w = W(m_hWnd);
  if (w && w->dialog) DialogDispatch::Paint(w->dialog);
}

BOOL CWnd::RedrawWindow(LPCRECT, void*, UINT flags) {
  Window* w = W(m_hWnd);
  if (!w) return FALSE;
  if (flags & RDW_INVALIDATE) w->needsPaint = true;
  // Controls are reset before the dialog paints; in the other order, whatever OnPaint drew into a
  // control's surface would be wiped.
  if (flags & RDW_ALLCHILDREN)
    for (auto& c : w->children) PaintOwnLook(c.get());
  if (flags & RDW_UPDATENOW) UpdateWindow();
  return TRUE;
}

// The caller owns the context and must pass it to ReleaseDC, which deletes it.
CDC* CWnd::GetDC() {
  if (!W(m_hWnd)) return nullptr;
  return new CDC(m_hWnd);
}

int CWnd::ReleaseDC(CDC* dc) {
  if (!dc) return 0;
  delete dc;
  return 1;
}

CDC* CWnd::BeginPaint(PAINTSTRUCT* paint) {
  Window* w = W(m_hWnd);
  if (!w) return nullptr;
  w->needsPaint = false;  // validates the update region
  // Drops a context left by an earlier BeginPaint that had no EndPaint. The window owns the new
  // one, so it must not go to ReleaseDC, which would lead to a second delete.
  delete w->paintDc;
  w->paintDc = new CDC(m_hWnd);
  if (paint) {
    paint->hdc = w->paintDc->GetSafeHdc();
    paint->fErase = FALSE;
    paint->rcPaint = {0, 0, w->surfaceWidth, w->surfaceHeight};
  }
  return w->paintDc;
}

void CWnd::EndPaint(PAINTSTRUCT*) {
  Window* w = W(m_hWnd);
  if (!w) return;
  delete w->paintDc;
  w->paintDc = nullptr;
}

// ---- Controls -------------------------------------------------------------------

int CButton::GetCheck() const {
  const Window* w = W(m_hWnd);
  return w ? w->check : 0;
}

void CButton::SetCheck(int check) {
  if (Window* w = W(m_hWnd)) w->check = check;
}

int CComboBox::AddString(const char* text) {
  Window* w = W(m_hWnd);
  return w ? ComboAdd(w, text ? text : "") : CB_ERR;
}

int CComboBox::GetCount() const {
  const Window* w = W(m_hWnd);
  return w ? static_cast<int>(w->entries.size()) : CB_ERR;
}

int CComboBox::GetCurSel() const {
  const Window* w = W(m_hWnd);
  return w ? w->selection : CB_ERR;
}

int CComboBox::SetCurSel(int index) {
  Window* w = W(m_hWnd);
  return w ? ComboSelect(w, index) : CB_ERR;
}

int CComboBox::GetLBText(int index, std::string& text) const {
  const Window* w = W(m_hWnd);
  // A failure leaves text as it was; success gives the length, which is 0 for an empty entry.
  if (!w || index < 0 || index >= static_cast<int>(w->entries.size())) return CB_ERR;
  text = w->entries[index];
  return static_cast<int>(text.size());
}

void CComboBox::ResetContent() {
  if (Window* w = W(m_hWnd)) {
    w->entries.clear();
    w->selection = -1;
  }
}

// ---- CDialog --------------------------------------------------------------------

namespace {
// The dialog's resources come from the module selected when it was run.
thread_local HMODULE t_dialogModule = nullptr;
}  // namespace

INT_PTR CDialog::DoModal() {
  // One object runs one window at a time, so a call made during its own run is refused.
  if (m_running || m_hWnd) return -1;
  const HMODULE module = CurrentResourceModule();
  const auto script = FindResource(module, "DIALOG", m_templateId);
  if (script.empty()) return -1;
  DialogTemplate t;
  if (!ParseDialogTemplate(
          std::string_view(reinterpret_cast<const char*>(script.data()), script.size()),
          m_templateId, &t, nullptr))
    return -1;
  m_running = true;
  m_ended = false;
  m_result = IDCANCEL;
  Window* w = CreateDialogWindow(this, t, m_parent);
  m_hWnd = H(w);
  // A handler may run another dialog before this one returns; without the restore at the end, the
  // outer dialog's later lookups would go to the inner one's module.
  const HMODULE previousModule = t_dialogModule;
  t_dialogModule = module;

  // Initialisation comes before showing. If it ends the dialog, the window is not shown, painted
  // or handed to the automation, but it is still destroyed below.
  DialogDispatch::Init(this);
  if (!m_ended) {
    if (W(m_hWnd)) W(m_hWnd)->needsPaint = true;
    DialogDispatch::Show(this, TRUE);
    DialogDispatch::Paint(this);
  }
  if (!m_ended) {
    if (const DialogHandler handler = InstalledDialogHandler()) {
      DialogAutomation automation(this);
      handler(automation);
    }
  }
  // A user who walks away: the dialog is closed as with the close box.
  if (!m_ended) DialogDispatch::Command(this, IDCANCEL, BN_CLICKED);
  // A Cancel handler may leave the dialog open; the run ends all the same, since nobody is left to
  // answer it.
  if (!m_ended) EndDialog(IDCANCEL);
  // The system hides an ended dialog without a window-shown message.
  if (Window* shown = W(m_hWnd)) shown->style &= ~WS_VISIBLE;
  if (Window* live = W(m_hWnd)) DestroyDialogWindow(live);
  m_hWnd = nullptr;
  t_dialogModule = previousModule;
  m_running = false;
  return m_result;
}

BOOL CDialog::OnInitDialog() {
  const auto data = FindResource(t_dialogModule, "DLGINIT", m_templateId);
  if (data.empty()) return TRUE;
  std::vector<DialogInitRecord> records;
  if (!ParseDialogInit(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
                       m_templateId, &records, nullptr))
    return TRUE;
  for (const auto& r : records) {
    Window* c = Child(W(m_hWnd), r.controlId);
    if (!c) continue;
    if (r.message == kInitAddStringCB || r.message == kInitAddStringLB ||
        r.message == kInitAddStringAfx) {
      // The text ends at its first zero byte; without one, find gives npos and substr takes the
      // whole record.
      const std::size_t end = r.data.find('\0');
      ComboAdd(c, r.data.substr(0, end));
    }
  }
  return TRUE;
}

// ---- Colour dialog and message box ----------------------------------------------

INT_PTR CColorDialog::DoModal() {
  const ColorDialogHandler handler = InstalledColorDialogHandler();
  if (!handler) return IDCANCEL;
  ColorDialogAutomation automation(this);
  handler(automation);
  return automation.Confirmed() ? IDOK : IDCANCEL;
}

int RunMessageBox(const std::string& text, const std::string& caption, UINT type) {
  const MessageBoxHandler handler = InstalledMessageBoxHandler();
  MessageBoxAutomation box(text, caption, type);
  // Without a handler the answer is what Pressed gives for an untouched box.
  if (handler) handler(box);
  return box.Pressed();
}

// Modules share this runtime, and with it the installed handlers.
ModuleDialogAutomation::ModuleDialogAutomation() = default;
ModuleDialogAutomation::~ModuleDialogAutomation() = default;

// ---- What the class library asks of the windows --------------------------------

void DestroyDialogWindowOf(HWND dialog) {
  if (Window* w = W(dialog)) DestroyDialogWindow(w);
}

// The modal run sees that the dialog has ended and returns.
void EndDialogWindow(HWND, int) {}

// ---- The automation's view of the windows ------------------------------------

bool WindowIsLive(HWND window) { return W(window) != nullptr; }

std::vector<HWND> ChildWindowsOf(HWND dialog) {
  std::vector<HWND> children;
  if (const Window* w = W(dialog))
    for (const auto& c : w->children) children.push_back(H(c.get()));
  return children;
}

namespace {
// A field of a live window, or `none` for a handle that is no window.
template <class T>
T FieldOf(HWND window, T Window::*field, T none) {
  // The field is copied, so the result stays valid after the window is gone.
  const Window* w = W(window);
  return w ? w->*field : none;
}
}  // namespace

int WindowIdOf(HWND window) { return FieldOf(window, &Window::id, 0); }
std::string WindowClassOf(HWND window) { return FieldOf(window, &Window::className, {}); }
// The type is named because a plain 0 is an int, which would clash with DWORD when T is deduced.
DWORD WindowStyleOf(HWND window) { return FieldOf<DWORD>(window, &Window::style, 0); }
std::string WindowTextOf(HWND window) { return FieldOf(window, &Window::text, {}); }
RECT WindowRectOf(HWND window) { return FieldOf(window, &Window::rect, {}); }
int ButtonCheckOf(HWND window) { return FieldOf(window, &Window::check, 0); }
int ListSelectionOf(HWND window) { return FieldOf(window, &Window::selection, CB_ERR); }
std::vector<std::string> ListEntriesOf(HWND window) {
  return FieldOf(window, &Window::entries, {});
}

bool WindowShown(HWND window) { return Shown(W(window)); }
bool WindowVisible(HWND window) {
  const Window* w = W(window);
  return w && (w->style & WS_VISIBLE) && !(w->parent && !(w->parent->style & WS_VISIBLE));
}
bool WindowEnabled(HWND window) { return IsEnabled(W(window)); }

bool SurfacePixelOf(HWND window, int x, int y, COLORREF* colour) {
  const Window* w = W(window);
  if (!w || x < 0 || y < 0 || x >= w->surfaceWidth || y >= w->surfaceHeight) return false;
  *colour = w->surface[static_cast<std::size_t>(y) * w->surfaceWidth + x];
  return true;
}

// An empty surface counts as not uniform. The colour pointer may be null when only the answer
// matters.
bool SurfaceUniformOf(HWND window, COLORREF* colour) {
  const Window* w = W(window);
  if (!w || w->surface.empty()) return false;
  const COLORREF first = w->surface.front();
  for (COLORREF p : w->surface)
    if (p != first) return false;
  if (colour) *colour = first;
  return true;
}

void TypeInto(CDialog* dialog, HWND control, std::string_view text) {
  Window* w = W(control);
  if (!w) return;
  // The text is stored before the notification, so the dialog's handler reads the new text. That
  // handler may destroy the window, so nothing touches w after Command.
  w->text = std::string(text);
  if (w->kind != ControlKind::ComboBox) {
    DialogDispatch::Command(dialog, w->id, EN_CHANGE);
    return;
  }
  // The list is closed while the user types: it gives up its selection
  // and does not look for an entry that the text begins.
  w->selection = -1;
  DialogDispatch::Command(dialog, w->id, kComboEditChange);
}

void ClickButton(CDialog* dialog, HWND button) {
  Window* w = W(button);
  if (!w) return;
  // The automatic kinds change their state before BN_CLICKED goes out, so a handler that calls
  // GetCheck sees the new one; a three-state box goes 0, 1, 2, 0. Other buttons only notify.
  switch (w->style & BS_TYPEMASK) {
    case BS_AUTOCHECKBOX: w->check = w->check ? 0 : 1; break;
    case BS_AUTO3STATE: w->check = (w->check + 1) % 3; break;
    case BS_AUTORADIOBUTTON: w->check = 1; break;
    default: break;
  }
  DialogDispatch::Command(dialog, w->id, BN_CLICKED);
}

void ChooseListEntry(CDialog* dialog, HWND list, int index) {
  Window* w = W(list);
  if (!w) return;
  // An index out of range clears the selection, and the change is still announced.
  ComboSelect(w, index);
  DialogDispatch::Command(dialog, w->id, CBN_SELCHANGE);
}

void SendDialogCommand(CDialog* dialog, int id) { DialogDispatch::Command(dialog, id, BN_CLICKED); }

// The close box stands for Cancel.
void PressCloseBox(CDialog* dialog) { DialogDispatch::Command(dialog, IDCANCEL, BN_CLICKED); }

// Acts as if something had covered the dialog: controls lose what was drawn over their own look,
// and the dialog's painting is marked as due but not run here.
void UncoverDialog(HWND dialog) {
  Window* w = W(dialog);
  if (!w) return;
  for (auto& c : w->children) PaintOwnLook(c.get());
  w->needsPaint = true;
}

}  // namespace dravik::platform
