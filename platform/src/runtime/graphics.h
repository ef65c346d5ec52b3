// Internal: the graphics objects behind bitmap handles.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "dravik/platform/runtime.h"

namespace dravik::platform {

struct Bitmap {
  int width = 0;
  int height = 0;
  std::size_t stride = 0;            // bytes per row, padded to 4
  std::vector<unsigned char> bits;   // BGR, bottom row first
};

bool ParseBmp(std::span<const unsigned char> data, Bitmap* out);
std::string EncodeBmp(const Bitmap& bitmap);
HBITMAP CreateBitmapObject(Bitmap bitmap);
// Runs `use` on the bitmap behind a handle under the table's lock.
bool WithBitmap(HBITMAP handle, const std::function<void(const Bitmap&)>& use);

}  // namespace dravik::platform
