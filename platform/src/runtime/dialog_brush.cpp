// Solid brushes: graphics objects that carry one colour.
#include <map>
#include <mutex>

#include "dravik/platform/dialog.h"

namespace dravik::platform {

namespace {
std::mutex g_brushMutex;
std::uintptr_t g_nextBrush = 0x10002;
std::map<std::uintptr_t, COLORREF>& Brushes() {
  static auto* brushes = new std::map<std::uintptr_t, COLORREF>();
  return *brushes;
}
}  // namespace

CBrush::~CBrush() { DeleteObject(); }

BOOL CBrush::CreateSolidBrush(COLORREF colour) {
  if (m_handle) return FALSE;  // a wrapper holds one object at a time
  std::lock_guard lock(g_brushMutex);
  const std::uintptr_t handle = g_nextBrush;
  g_nextBrush += 4;
  Brushes().emplace(handle, colour & 0x00FFFFFFu);
  m_handle = reinterpret_cast<HBRUSH>(handle);
  return TRUE;
}

BOOL CBrush::DeleteObject() {
  if (!m_handle) return FALSE;
  std::lock_guard lock(g_brushMutex);
  Brushes().erase(reinterpret_cast<std::uintptr_t>(m_handle));
  m_handle = nullptr;
  return TRUE;
}

bool GetBrushColour(HBRUSH brush, COLORREF* colour) {
  std::lock_guard lock(g_brushMutex);
  auto it = Brushes().find(reinterpret_cast<std::uintptr_t>(brush));
  if (it == Brushes().end()) return false;
  if (colour) *colour = it->second;
  return true;
}

std::size_t LiveBrushes() {
  std::lock_guard lock(g_brushMutex);
  return Brushes().size();
}

}  // namespace dravik::platform
