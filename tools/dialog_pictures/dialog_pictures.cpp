// Shows each properties dialog on the system's windows, as a user would
// open it, and saves what the screen shows of it as a BMP file:
//   dialog_pictures OUTPUT_FOLDER
// fade.bmp, colour.bmp, wipe.bmp (its list dropped down), watermark.bmp
// (collapsed), watermark-expanded.bmp and message.bmp (a range message).
#include <cstdio>
#include <string>
#include <vector>

#include "dravik/platform/dialog.h"
#include "dravik/platform/dialog_automation.h"
#include "dravik/platform/runtime.h"
#include "fade/fade_dialog.h"
#include "watermark/watermark_dialog.h"
#include "wipe/wipe_dialog.h"

namespace {

using dravik::platform::DialogAutomation;

// Set by main before any dialog opens; Save reads it from inside the automation handlers, which
// capture nothing.
std::string g_folder;
// Counted by Save, which carries on after a failure so that the other pictures are still taken;
// main turns it into the exit code.
int g_failures = 0;

// The topmost shown dialog window of this thread: the one just opened.
HWND TopDialog() {
  // The walk starts at the top of the Z order and goes down, so the first match is the topmost.
  // The thread test keeps out other programs' dialogs, which share the class #32770.
  for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    wchar_t name[16] = {};
    if (GetWindowThreadProcessId(w, nullptr) == GetCurrentThreadId() && IsWindowVisible(w) &&
        GetClassNameW(w, name, 16) && std::wstring(name) == L"#32770")
      return w;
  }
  return nullptr;
}

void Repaint(HWND w) {
  // RDW_UPDATENOW paints before the call returns, so Save copies finished pixels without waiting
  // for the message loop.
  RedrawWindow(w, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// Copies each window's pixels, frame and caption included, into one
// picture that spans them all, and writes it as a 24-bit BMP.
void Save(const char* name, std::vector<HWND> windows) {
  RECT all{};
  for (HWND w : windows) {
    Repaint(w);
    RECT r;
    GetWindowRect(w, &r);
    // UnionRect ignores an empty rectangle, so the zeroed start does not pull the picture towards
    // the screen's origin.
    UnionRect(&all, &all, &r);
  }
  const int width = all.right - all.left, height = all.bottom - all.top;
  if (windows.empty() || !windows[0] || width <= 0 || height <= 0) {
    std::fprintf(stderr, "dialog_pictures: nothing to save for %s\n", name);
    ++g_failures;
    return;
  }
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = height;  // bottom-up, as the file stores it
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  void* bits = nullptr;
  const HDC screen = GetDC(nullptr);
  const HDC memory = CreateCompatibleDC(screen);
  // A 24-bit BI_RGB picture has no colour table, so the header alone serves as the BITMAPINFO. The
  // bitmap owns bits, which stay valid only until it is deleted.
  const HBITMAP picture = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header),
                                           DIB_RGB_COLORS, &bits, nullptr, 0);
  const HGDIOBJ old = SelectObject(memory, picture);
  // White shows wherever the spanned rectangle is covered by none of the windows.
  PatBlt(memory, 0, 0, width, height, WHITENESS);
  // Later windows are drawn over earlier ones, so a dropped list must follow its dialog in the
  // vector.
  for (HWND w : windows) {
    RECT r;
    GetWindowRect(w, &r);
    const HDC dc = GetWindowDC(w);
    BitBlt(memory, r.left - all.left, r.top - all.top, r.right - r.left, r.bottom - r.top, dc, 0, 0,
           SRCCOPY);
    ReleaseDC(w, dc);
  }
  // GDI may still hold the drawing calls in a batch; they must be done before bits is read
  // directly.
  GdiFlush();
  // BMP rows are padded to a multiple of 4 bytes: a width of 101 takes 303 bytes and is stored as
  // 304.
  const int stride = (width * 3 + 3) & ~3;
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof header;
  file.bfSize = file.bfOffBits + static_cast<DWORD>(stride) * height;
  const std::string path = g_folder + "/" + name;
  if (FILE* out = std::fopen(path.c_str(), "wb")) {
    std::fwrite(&file, sizeof file, 1, out);
    std::fwrite(&header, sizeof header, 1, out);
    std::fwrite(bits, static_cast<std::size_t>(stride) * height, 1, out);
    std::fclose(out);
  } else {
    std::fprintf(stderr, "dialog_pictures: cannot write %s\n", path.c_str());
    ++g_failures;
  }
  // The bitmap has to leave the memory DC before it can be deleted.
  SelectObject(memory, old);
  DeleteObject(picture);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dialog_pictures OUTPUT_FOLDER\n");
    return 2;
  }
  g_folder = argv[1];
  namespace platform = dravik::platform;
  platform::ResourceScope resources(platform::ModuleFromAddress(reinterpret_cast<void*>(&main)));

  // This handler and the message box one are set before the first dialog, because the boxes they
  // serve open while another dialog is being driven.
  platform::SetColorDialogAutomation([](platform::ColorDialogAutomation& c) {
    Save("colour.bmp", {TopDialog()});
    c.Choose(0x0000A0FF);
  });
  platform::SetMessageBoxAutomation([](platform::MessageBoxAutomation&) {
    Save("message.bmp", {TopDialog()});
  });

  platform::SetDialogAutomation([](DialogAutomation& d) {
    d.Click(IDC_FADE_CHANGE);
    Save("fade.bmp", {TopDialog()});
    d.PressEscape();
  });
  double duration = 2.0;
  COLORREF colour = 0;
  dravik::ShowFadeProperties(&duration, &colour);

  platform::SetDialogAutomation([](DialogAutomation& d) {
    const HWND dialog = TopDialog();
    const HWND list = GetDlgItem(dialog, IDC_WIPE_TYPE);
    // The dropped list is a window of its own, outside the dialog's pixels, so its handle is
    // fetched and saved along with the dialog. cbSize must be filled in before GetComboBoxInfo is
    // called.
    SendMessageW(list, CB_SHOWDROPDOWN, TRUE, 0);
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    GetComboBoxInfo(list, &info);
    Save("wipe.bmp", {dialog, info.hwndList});
    // Closed first, so that Escape reaches the dialog and is not used up by the open list.
    SendMessageW(list, CB_SHOWDROPDOWN, FALSE, 0);
    d.PressEscape();
  });
  LONG wipeType = 1;
  dravik::ShowWipeProperties(&duration, &wipeType);

  platform::SetDialogAutomation([](DialogAutomation& d) {
    Save("watermark.bmp", {TopDialog()});
    d.Choose(IDC_WATERMARK_EFFECT, "Spin In");
    d.Click(IDC_WATERMARK_CUSTOMIZE);
    Save("watermark-expanded.bmp", {TopDialog()});
    // An entry out of range: OK brings up the range message, which the message box handler above
    // saves.
    d.Type(IDC_WATERMARK_ALPHA2, "1.5");
    d.Click(IDOK);
  });
  dravik::WatermarkSettings settings;
  dravik::LoadPreset(0, &settings);
  dravik::ShowWatermarkProperties(&settings, &duration);
  return g_failures == 0 ? 0 : 1;
}
