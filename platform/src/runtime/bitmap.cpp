// Bitmap graphics objects loaded from BMP resources. Handles are small
// integers in a table, so that they fit the 32-bit handles of pictures.
#include <cstring>
#include <new>
#include <map>
#include <mutex>
#include <vector>

#include "dravik/platform/runtime.h"
#include "graphics.h"

namespace dravik::platform {

namespace {
std::mutex g_objectsMutex;
// Guarded by g_objectsMutex. Handles go up in steps of 4 (0x100, 0x104, 0x108) and are not reused
// after DeleteObject, so a stale handle is not mistaken for a newer bitmap.
std::uintptr_t g_nextHandle = 0x100;
std::map<std::uintptr_t, Bitmap>& Objects() {
  static auto* objects = new std::map<std::uintptr_t, Bitmap>();
  return *objects;
}

// The top byte is made unsigned before the shift, as a byte of 0x80 or more shifted by 24 does not
// fit a signed int.
std::uint32_t Le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t Le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
}  // namespace

// Takes uncompressed 24-bit images only. All checks come before the first write, so a false result
// leaves out as it was.
bool ParseBmp(std::span<const unsigned char> data, Bitmap* out) {
  // Accept a whole BMP file or a bare bitmap resource (info header first).
  std::size_t header = 0;
  if (data.size() >= 14 && data[0] == 'B' && data[1] == 'M') header = 14;
  if (data.size() < header + 40) return false;
  const unsigned char* info = data.data() + header;
  const std::uint32_t infoSize = Le32(info);
  if (infoSize < 40 || header + infoSize > data.size()) return false;
  const auto width = static_cast<std::int32_t>(Le32(info + 4));
  const auto rawHeight = static_cast<std::int32_t>(Le32(info + 8));
  const std::uint16_t bitCount = Le16(info + 14);
  const std::uint32_t compression = Le32(info + 16);
  // INT32_MIN is refused because the sign of the height is flipped below and its negation does not
  // fit the type.
  if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN || bitCount != 24 || compression != 0)
    return false;
  const bool topDown = rawHeight < 0;
  const std::int32_t height = topDown ? -rawHeight : rawHeight;
  if (width > 16384 || height > 16384) return false;
  // Rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and gets a stride of 16.
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
  std::size_t offset = header + infoSize;
  if (header == 14) offset = Le32(data.data() + 10);
  // The offset is checked first, so the subtraction cannot wrap around.
  if (offset > data.size() || data.size() - offset < stride * height) return false;
  out->width = width;
  out->height = height;
  out->stride = stride;
  out->bits.resize(stride * height);
  for (std::int32_t row = 0; row < height; ++row) {
    // Rows are kept bottom row first whichever way the data runs: a top-down image of 3 rows is
    // copied in the order 2, 1, 0.
    const std::int32_t src = topDown ? height - 1 - row : row;
    std::memcpy(out->bits.data() + stride * row, data.data() + offset + stride * src, stride);
  }
  return true;
}

// Writes a 14-byte file header, a 40-byte info header and the pixels. The bitmap must hold stride
// * height bytes, bottom row first, as ParseBmp leaves them; that order is what the positive
// height says. Fields not set here stay zero, compression among them.
std::string EncodeBmp(const Bitmap& bitmap) {
  const std::size_t imageSize = bitmap.stride * bitmap.height;
  std::string out(54 + imageSize, '\0');
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  auto put16 = [&](std::size_t at, std::uint16_t v) {
    out[at] = static_cast<char>(v & 0xFF);
    out[at + 1] = static_cast<char>(v >> 8);
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, static_cast<std::uint32_t>(out.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(bitmap.width));
  put32(22, static_cast<std::uint32_t>(bitmap.height));
  put16(26, 1);
  put16(28, 24);
  put32(34, static_cast<std::uint32_t>(imageSize));
  put32(38, 3780);  // 96 dots per inch
  put32(42, 3780);
  std::memcpy(out.data() + 54, bitmap.bits.data(), imageSize);
  return out;
}

HBITMAP CreateBitmapObject(Bitmap bitmap) {
  std::lock_guard lock(g_objectsMutex);
  const std::uintptr_t handle = g_nextHandle;
  g_nextHandle += 4;
  Objects().emplace(handle, std::move(bitmap));
  return reinterpret_cast<HBITMAP>(handle);
}

// The lock is held while use runs, which keeps the bitmap alive. The mutex is not recursive, so
// use must not call the functions here that take it, DeleteObject included.
bool WithBitmap(HBITMAP handle, const std::function<void(const Bitmap&)>& use) {
  std::lock_guard lock(g_objectsMutex);
  auto it = Objects().find(reinterpret_cast<std::uintptr_t>(handle));
  if (it == Objects().end()) return false;
  use(it->second);
  return true;
}

bool GetBitmapInfo(HBITMAP handle, BitmapInfo* info) {
  if (!info) return false;
  std::lock_guard lock(g_objectsMutex);
  auto it = Objects().find(reinterpret_cast<std::uintptr_t>(handle));
  if (it == Objects().end()) return false;
  info->width = it->second.width;
  info->height = it->second.height;
  // Points into the table's own copy. Adding other bitmaps does not move a map entry, so the
  // pointer holds until DeleteObject removes this one.
  info->bits = it->second.bits.data();
  info->stride = it->second.stride;
  return true;
}

std::size_t LiveGraphicsObjects() {
  std::lock_guard lock(g_objectsMutex);
  return Objects().size();
}

}  // namespace dravik::platform

extern "C" {

HBITMAP LoadBitmapW(HINSTANCE module, const OLECHAR* name) {
  using namespace dravik::platform;
  if (!IS_INTRESOURCE(name)) return nullptr;  // only numbered bitmaps exist here
  const auto id = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(name));
  auto data = FindResource(module, "BITMAP", id);
  if (data.empty()) return nullptr;
  // A C entry point: running out of memory answers null, as a bitmap that
  // cannot be loaded does, and never throws into the caller.
  try {
    Bitmap bitmap;
    if (!ParseBmp(data, &bitmap)) return nullptr;
    return CreateBitmapObject(std::move(bitmap));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

BOOL DeleteObject(HGDIOBJ object) {
  using namespace dravik::platform;
  std::lock_guard lock(g_objectsMutex);
  return Objects().erase(reinterpret_cast<std::uintptr_t>(object)) ? TRUE : FALSE;
}

}  // extern "C"
