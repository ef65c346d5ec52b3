// What a host reads of the system registry, and the class identifiers'
// text: the classes root in the view of the program's own architecture,
// where a module of that architecture registers.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dravik/platform/registry.h"
#include "dravik/platform/runtime.h"
#include "dravik/platform/typelib.h"

namespace dravik::platform {

namespace {
// Added to the access mask when a key is opened, so a build with 8-byte pointers reads the 64-bit
// view and one with 4-byte pointers the 32-bit view.
constexpr REGSAM kView = sizeof(void*) == 4 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
// Kept per thread, so a caller must ask for the text on the thread whose read failed; the next
// read there clears it.
thread_local std::string t_lastError;

// Asks for the size first, then reads into a buffer of that size. A missing or unreadable value
// gives an empty string, the same as a value that is empty.
std::string DefaultValue(HKEY key, const wchar_t* subkey) {
  DWORD type = 0, bytes = 0;
  if (RegGetValueW(key, subkey, nullptr, RRF_RT_REG_SZ, &type, nullptr, &bytes) != ERROR_SUCCESS ||
      bytes < sizeof(wchar_t))
    return {};
  std::wstring text(bytes / sizeof(wchar_t), L'\0');
  if (RegGetValueW(key, subkey, nullptr, RRF_RT_REG_SZ, &type, text.data(), &bytes) != ERROR_SUCCESS)
    return {};
  // The byte count includes the terminator: "abc" reports 8 bytes, makes 4 wide characters and is
  // cut back to 3 here.
  text.resize(wcsnlen(text.c_str(), text.size()));
  return WideToUtf8(text);
}
}  // namespace

std::string RegistryPath() { return "HKEY_CLASSES_ROOT"; }

std::string LastRegistryError() { return t_lastError; }

HRESULT ReadRegistrySubkeys(std::string_view path, std::vector<RegistrySubkey>* subkeys) {
  subkeys->clear();
  t_lastError.clear();
  HKEY key = nullptr;
  const LONG opened = RegOpenKeyExW(HKEY_CLASSES_ROOT, Utf8ToWide(path).c_str(), 0, KEY_READ | kView, &key);
  // A key that does not exist is a success with an empty list; other failures to open leave a text
  // for LastRegistryError.
  if (opened == ERROR_FILE_NOT_FOUND) return S_OK;
  if (opened != ERROR_SUCCESS) {
    t_lastError = "cannot open HKEY_CLASSES_ROOT\\" + std::string(path) + " (system error " +
                  std::to_string(opened) + ")";
    return REGDB_E_READREGDB;
  }
  for (DWORD i = 0;; ++i) {
    // A key name has at most 255 characters, which leaves room for the terminator that
    // DefaultValue relies on.
    wchar_t name[256];
    // The call overwrites this with the name's length, so it must be set to the full capacity
    // again on each pass.
    DWORD length = 256;
    const LONG r = RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (r != ERROR_SUCCESS) break;
    subkeys->push_back({WideToUtf8(OleStringView(name, length)), DefaultValue(key, name)});
  }
  RegCloseKey(key);
  return S_OK;
}

namespace {
// A bitmap picture's pixels as a 24-bit BMP file at 96 dots per inch, the
// file a picture saves of a bitmap.
std::string BitmapFile(IPicture* picture) {
  OLE_HANDLE handle = 0;
  SHORT type = 0;
  if (FAILED(picture->get_Type(&type)) || type != PICTYPE_BITMAP || FAILED(picture->get_Handle(&handle)))
    return {};
  const auto bitmap = reinterpret_cast<HBITMAP>(static_cast<UINT_PTR>(handle));
  BITMAP info{};
  if (!GetObjectW(bitmap, sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight <= 0) return {};
  // BMP rows are padded to a multiple of 4 bytes: a width of 5 needs 15, and (15 + 3) & ~3 gives
  // 16.
  const DWORD stride = (3 * static_cast<DWORD>(info.bmWidth) + 3) & ~3u;
  const DWORD imageBytes = stride * static_cast<DWORD>(info.bmHeight);
  BITMAPFILEHEADER file{};
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = info.bmWidth;
  // A positive height means the rows are stored bottom-up.
  header.biHeight = info.bmHeight;
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  header.biSizeImage = imageBytes;
  header.biXPelsPerMeter = header.biYPelsPerMeter = 3780;
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof header;
  file.bfSize = file.bfOffBits + imageBytes;
  std::string out(file.bfSize, '\0');
  std::memcpy(out.data(), &file, sizeof file);
  std::memcpy(out.data() + sizeof file, &header, sizeof header);
  // GetDIBits may write to the header it is given, so it gets a copy.
  BITMAPINFOHEADER query = header;
  const HDC dc = GetDC(nullptr);
  const int rows = GetDIBits(dc, bitmap, 0, static_cast<UINT>(info.bmHeight), out.data() + file.bfOffBits,
                             reinterpret_cast<BITMAPINFO*>(&query), DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  // A partial read counts as a failure, and the caller sees it as empty.
  return rows == info.bmHeight ? out : std::string();
}
}  // namespace

HRESULT SavePictureToFile(IPicture* picture, const std::string& path) {
  if (!picture) return E_POINTER;
  IStream* stream = nullptr;
  HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
  if (FAILED(hr)) return hr;
  LONG size = 0;
  hr = picture->SaveAsFile(stream, TRUE, &size);
  std::string bytes;
  HGLOBAL memory = nullptr;
  if (SUCCEEDED(hr) && SUCCEEDED(GetHGlobalFromStream(stream, &memory))) {
    STATSTG stat{};
    stream->Stat(&stat, STATFLAG_NONAME);
    const auto* data = static_cast<const char*>(GlobalLock(memory));
    // The stream owns the memory, so the bytes are copied out before its release. The length comes
    // from Stat because the block can be larger than the data.
    if (data) bytes.assign(data, static_cast<std::size_t>(stat.cbSize.QuadPart));
    GlobalUnlock(memory);
  }
  stream->Release();
  // Some system versions save nothing of a picture made from a bitmap
  // handle; its pixels make the same file.
  if (bytes.empty()) {
    bytes = BitmapFile(picture);
    hr = bytes.empty() ? E_FAIL : S_OK;
  }
  if (FAILED(hr)) return hr;
  const std::wstring temp = Utf8ToWide(path + ".part");
  FILE* f = _wfopen(temp.c_str(), L"wb");
  if (!f) return E_ACCESSDENIED;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Closing flushes buffered data and can fail even when fwrite succeeded, so both results must be
  // good before the move replaces the target.
  const bool closed = std::fclose(f) == 0;
  if (!ok || !closed || !MoveFileExW(temp.c_str(), Utf8ToWide(path).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileW(temp.c_str());
    return E_FAIL;
  }
  return S_OK;
}

}  // namespace dravik::platform
