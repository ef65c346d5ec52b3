// The registry: keys under the classes root, each with a default value and
// named string values, kept in one text file that a person can read: in
// REGEDIT4, which a Windows registry editor imports, unless that would take
// more than three times the nested form, which names each key once under
// its parent (a deep tree's REGEDIT4 text grows with the square of its
// depth). Both forms are read.
//
// Key and value names compare without regard to ASCII case and keep the
// spelling they were created with. Paths are relative to the classes root
// and use "\" between names.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dravik/platform/runtime.h"

namespace dravik::platform {

// Orders names as the registry compares them: ASCII case ignored.
struct RegistryNameLess {
  using is_transparent = void;
  DRAVIK_PLATFORM_API bool operator()(std::string_view a, std::string_view b) const;
};

// True when two names are the same name to the registry.
DRAVIK_PLATFORM_API bool SameRegistryName(std::string_view a, std::string_view b);

// True when the file can hold `text` as a name or a value: no line break
// and no NUL, which cannot stand in a REGEDIT4 line.
DRAVIK_PLATFORM_API bool StorableRegistryText(std::string_view text);

class DRAVIK_PLATFORM_API RegistryKey {
 public:
  explicit RegistryKey(std::string name) : m_name(std::move(name)) {}

  const std::string& Name() const { return m_name; }

  // Values; the empty name is the key's default value. Null when not set.
  const std::string* GetValue(std::string_view name) const;
  // False when the name or the data cannot be stored in the file (line
  // breaks or NUL characters).
  bool SetValue(std::string_view name, std::string_view data);
  bool DeleteValue(std::string_view name);
  // Names as spelled when set, in registry order; "" stands for the default.
  std::vector<std::string> ValueNames() const;
  bool HasValues() const { return !m_values.empty(); }

  RegistryKey* Subkey(std::string_view name);
  const RegistryKey* Subkey(std::string_view name) const;
  std::vector<std::string> SubkeyNames() const;
  bool HasSubkeys() const { return !m_subkeys.empty(); }

 private:
  friend class RegistryTree;
  std::string m_name;
  // Keyed by the spelling first given; the comparison ignores case.
  std::map<std::string, std::string, RegistryNameLess> m_values;
  std::map<std::string, std::unique_ptr<RegistryKey>, RegistryNameLess> m_subkeys;
};

class DRAVIK_PLATFORM_API RegistryTree {
 public:
  RegistryTree();
  RegistryTree(const RegistryTree& other);
  RegistryTree& operator=(const RegistryTree& other);
  RegistryTree(RegistryTree&&) noexcept;
  RegistryTree& operator=(RegistryTree&&) noexcept;
  ~RegistryTree();

  // The classes root itself.
  RegistryKey& Root() { return *m_root; }
  const RegistryKey& Root() const { return *m_root; }

  // Null when any key on the path is missing; "" is the root.
  RegistryKey* Find(std::string_view path);
  const RegistryKey* Find(std::string_view path) const;
  // Opens the key, creating it and any missing parent. Null when a name is
  // not valid or the key cannot be created (see SetRegistryKeyCreationFailure).
  RegistryKey* Create(std::string_view path);
  // Deletes the key with everything under it; false when it does not exist.
  // The root cannot be deleted.
  bool Delete(std::string_view path);
  // Deletes the key only if it has no subkeys.
  bool DeleteIfNoSubkeys(std::string_view path);

  // The text of the tree, in REGEDIT4 or in the nested form (above).
  std::string ToText() const;
  // Parses the text of either form. On failure returns false, leaves the
  // tree as it was and sets `error` to "line N: reason".
  bool FromText(std::string_view text, std::string* error);

 private:
  RegistryKey* OpenOrCreate(const std::vector<std::string_view>& parts);
  static std::unique_ptr<RegistryKey> Clone(const RegistryKey& key);

  std::unique_ptr<RegistryKey> m_root;
};

// The largest registry file read or written: a file's tree takes several
// times its size in memory, and the module's own entries take a few KB.
inline constexpr std::uint64_t kMaxRegistryFileBytes = std::uint64_t{16} << 20;

// Where the registry file lives: $DRAVIK_REGISTRY, else
// $XDG_DATA_HOME/dravik/registry.reg, else ~/.local/share/dravik/registry.reg.
DRAVIK_PLATFORM_API std::string RegistryPath();

// Runs `edit` on the registry as one transaction: with the registry locked
// against other processes, loads the file, runs `edit`, and when it succeeds
// writes the result to a temporary file that replaces the old one. Nothing is
// saved when `edit` fails; its status is returned. A file that cannot be
// parsed, or is larger than kMaxRegistryFileBytes, gives REGDB_E_READREGDB
// and is never overwritten; a file that cannot be written, or would grow
// past that size, gives REGDB_E_WRITEREGDB. Nested calls on one thread
// share the outer transaction, which alone saves, so that several edits
// are seen by other processes all at once or not at all. A nested edit that
// fails is taken back: the shared tree is put back as it was (as a copy, so
// the outer edit finds its keys again by path).
//
// A save is atomic: a process that dies in it leaves the old file or the new
// one. Its temporary file ("<file>.tmp.<process>.<n>") is removed by the
// next save.
DRAVIK_PLATFORM_API HRESULT EditRegistry(const std::function<HRESULT(RegistryTree&)>& edit);
// Runs `read` on the registry as saved (or as edited so far, inside an
// EditRegistry on the same thread). A missing file reads as empty.
DRAVIK_PLATFORM_API HRESULT ReadRegistry(const std::function<void(const RegistryTree&)>& read);
// One subkey of a key: its name and its default value ("" when it has none).
struct RegistrySubkey {
  std::string name;
  std::string defaultValue;
};
// The subkeys of the key at `path` in registry order, each with its default
// value: what a host reads of a list key. A missing key has none (S_OK); a
// registry that cannot be read gives its failure.
DRAVIK_PLATFORM_API HRESULT ReadRegistrySubkeys(std::string_view path,
                                                std::vector<RegistrySubkey>* subkeys);
// The message of the last failed registry load or save on this thread,
// naming the file and, for a parse error, the line.
DRAVIK_PLATFORM_API std::string LastRegistryError();

// Test hook: the n-th key opening or creation from now (RegistryTree::Create
// calls, counted across the process) fails; 0 turns the hook off.
DRAVIK_PLATFORM_API void SetRegistryKeyCreationFailure(int n);

// The steps of saving the registry file, in order.
enum class RegistrySaveStep {
  TempOpened,       // the temporary file exists, empty
  TempPartWritten,  // about half of the new text is in it
  TempWritten,      // all of it, not yet flushed to the disk
  TempSynced,       // flushed, not yet in place of the file
  Renamed,          // in place of the file, the directory not yet flushed
};
// Test hook: `hook` is called at each step of every save from now on, on
// the saving thread with the registry locked; null turns it off.
using RegistrySaveHook = void (*)(RegistrySaveStep);
DRAVIK_PLATFORM_API void SetRegistrySaveHook(RegistrySaveHook hook);

}  // namespace dravik::platform
