// The registrar's view of the registry file: each edit is one file
// transaction (EditRegistry).
#include "dravik/platform/registry.h"
#include "../portable/registry_store.h"

namespace dravik::platform {

namespace {

// Adapts the RegistryTree of one transaction to the RegistryStore interface. It only borrows the
// tree, so it must not outlive the EditRegistry callback that made it.
class TreeStore final : public RegistryStore {
 public:
  explicit TreeStore(RegistryTree& tree) : m_tree(tree) {}

  bool KeyExists(std::string_view path) override { return m_tree.Find(path) != nullptr; }
  bool CreateKey(std::string_view path) override { return m_tree.Create(path) != nullptr; }
  void DeleteTree(std::string_view path) override { m_tree.Delete(path); }
  void DeleteIfNoSubkeys(std::string_view path) override { m_tree.DeleteIfNoSubkeys(path); }
  bool CanHold(std::string_view data) override { return StorableRegistryText(data); }
  // Setting a value does not create its key: CreateKey has to come first, or this answers false.
  bool SetValue(std::string_view path, std::string_view name, std::string_view data) override {
    RegistryKey* key = m_tree.Find(path);
    return key && key->SetValue(name, data);
  }
  void DeleteValue(std::string_view path, std::string_view name) override {
    if (RegistryKey* key = m_tree.Find(path)) key->DeleteValue(name);
  }

 private:
  RegistryTree& m_tree;
};

}  // namespace

// The edit's HRESULT goes through EditRegistry, whose own result is returned. The error text is
// written only on failure and only if error is not null.
HRESULT EditRegistryStore(const std::function<HRESULT(RegistryStore&)>& edit, std::string* error) {
  const HRESULT hr = EditRegistry([&](RegistryTree& tree) {
    TreeStore store(tree);
    return edit(store);
  });
  if (FAILED(hr) && error) *error = LastRegistryError();
  return hr;
}

}  // namespace dravik::platform
