// Solid brushes: the system's graphics objects, counted while a wrapper
// holds one so that leak checks see them.
#include <mutex>
#include <set>

#include "dravik/platform/dialog.h"

namespace dravik::platform {

namespace {
std::mutex g_brushMutex;
std::set<HBRUSH>& Brushes() {
  static auto* brushes = new std::set<HBRUSH>();
  return *brushes;
}
}  // namespace

CBrush::~CBrush() { DeleteObject(); }

BOOL CBrush::CreateSolidBrush(COLORREF colour) {
  if (m_handle) return FALSE;  // a wrapper holds one object at a time
  const HBRUSH brush = ::CreateSolidBrush(colour & 0x00FFFFFFu);
  if (!brush) return FALSE;
  std::lock_guard lock(g_brushMutex);
  Brushes().insert(brush);
  m_handle = brush;
  return TRUE;
}

BOOL CBrush::DeleteObject() {
  if (!m_handle) return FALSE;
  {
    std::lock_guard lock(g_brushMutex);
    Brushes().erase(m_handle);
  }
  ::DeleteObject(m_handle);
  m_handle = nullptr;
  return TRUE;
}

bool GetBrushColour(HBRUSH brush, COLORREF* colour) {
  LOGBRUSH info{};
  if (!brush || GetObjectType(brush) != OBJ_BRUSH || !GetObjectW(brush, sizeof info, &info) ||
      info.lbStyle != BS_SOLID)
    return false;
  if (colour) *colour = info.lbColor & 0x00FFFFFFu;
  return true;
}

std::size_t LiveBrushes() {
  std::lock_guard lock(g_brushMutex);
  return Brushes().size();
}

}  // namespace dravik::platform
