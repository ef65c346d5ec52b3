// The registrar's view of the system registry: the classes root in the view
// of the module's own architecture, so that a 32-bit module registers where
// 32-bit hosts look.
#include <atomic>
#include <string>

#include "dravik/platform/registry.h"
#include "dravik/platform/runtime.h"
#include "../portable/registry_store.h"

namespace dravik::platform {

namespace {

constexpr REGSAM kView = sizeof(void*) == 4 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;

// Test hook: the n-th key creation from now fails (0: none).
std::atomic<int> g_failCountdown{0};

// Takes one step of the countdown. Set to 3, it goes 3, 2, 1: the first two calls return false,
// the third returns true and leaves 0, which disarms it. A failed exchange reloads n, so
// concurrent callers each take a different step.
bool CreationFails() {
  int n = g_failCountdown.load();
  while (n > 0 && !g_failCountdown.compare_exchange_weak(n, n - 1)) {
  }
  return n == 1;
}

// Owns one registry handle and closes it on scope exit; copying is barred because two owners would
// close it twice. Put does not close a handle already held, so use a Key for a single open.
class Key {
 public:
  Key() = default;
  ~Key() {
    if (m_key) RegCloseKey(m_key);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  HKEY* Put() { return &m_key; }
  HKEY Get() const { return m_key; }

 private:
  HKEY m_key = nullptr;
};

std::wstring Wide(std::string_view text) { return Utf8ToWide(text); }

bool Open(std::string_view path, REGSAM access, Key* key) {
  return RegOpenKeyExW(HKEY_CLASSES_ROOT, Wide(path).c_str(), 0, access | kView, key->Put()) ==
         ERROR_SUCCESS;
}

class ClassesRootStore final : public RegistryStore {
 public:
  bool KeyExists(std::string_view path) override {
    Key key;
    return Open(path, KEY_QUERY_VALUE, &key);
  }
  bool CreateKey(std::string_view path) override {
    if (CreationFails()) return false;
    Key key;
    return RegCreateKeyExW(HKEY_CLASSES_ROOT, Wide(path).c_str(), 0, nullptr, 0,
                           KEY_WRITE | kView, nullptr, key.Put(), nullptr) == ERROR_SUCCESS;
  }
  void DeleteTree(std::string_view path) override {
    const auto slash = path.rfind('\\');
    const std::string_view parent = slash == std::string_view::npos ? "" : path.substr(0, slash);
    const std::string_view leaf = slash == std::string_view::npos ? path : path.substr(slash + 1);
    Key key;
    if (!Open(parent, KEY_ALL_ACCESS, &key)) return;
    RegDeleteTreeW(key.Get(), Wide(leaf).c_str());
  }
  void DeleteIfNoSubkeys(std::string_view path) override {
    if (path.empty()) return;
    {
      Key key;
      if (!Open(path, KEY_READ, &key)) return;
      DWORD subkeys = 0;
      if (RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS ||
          subkeys != 0)
        return;
    }
    RegDeleteKeyExW(HKEY_CLASSES_ROOT, Wide(path).c_str(), kView, 0);
  }
  // A string value ends at its first NUL.
  bool CanHold(std::string_view data) override { return data.find('\0') == std::string_view::npos; }
  bool SetValue(std::string_view path, std::string_view name, std::string_view data) override {
    Key key;
    if (!Open(path, KEY_SET_VALUE, &key)) return false;
    const std::wstring text = Wide(data);
    return RegSetValueExW(key.Get(), Wide(name).c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  }
  void DeleteValue(std::string_view path, std::string_view name) override {
    Key key;
    if (!Open(path, KEY_SET_VALUE, &key)) return;
    RegDeleteValueW(key.Get(), Wide(name).c_str());
  }
};

}  // namespace

void SetRegistryKeyCreationFailure(int n) { g_failCountdown = n > 0 ? n : 0; }

// The system registry has no transaction for these edits; each script's
// own rollback takes back a run that fails halfway.
HRESULT EditRegistryStore(const std::function<HRESULT(RegistryStore&)>& edit, std::string*) {
  ClassesRootStore store;
  return edit(store);
}

}  // namespace dravik::platform
