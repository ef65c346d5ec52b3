// The registry's in-memory key tree and its REGEDIT4 text; the file that
// holds it is posix/registry_file.cpp.
#include "dravik/platform/registry.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

namespace dravik::platform {

namespace {

constexpr std::string_view kRootName = "HKEY_CLASSES_ROOT";
// Longest key name the registry of Windows accepts, so that files import there.
constexpr std::size_t kMaxKeyName = 255;
// Deepest nesting the registry of Windows allows; also bounds the recursion
// of writing and copying a tree read from a file.
constexpr std::size_t kMaxDepth = 512;
constexpr std::string_view kNewline = "\r\n";  // REGEDIT4 files use CRLF
// The first line of the nested form, which names each key once under its
// parent: REGEDIT4 names every key by its whole path, so a deep tree's text
// there grows with the square of its depth.
constexpr std::string_view kNestedHeader = "DRAVIK REGISTRY 1";
// REGEDIT4, which Windows' registry editor imports, is written while it is
// at most this many times the nested form's size.
constexpr std::uint64_t kFlatAllowance = 3;

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool ValidKeyName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxKeyName && name.find('\\') == std::string_view::npos &&
         StorableRegistryText(name);
}

// Splits "A\B\C"; false for an empty component or an invalid name.
bool SplitPath(std::string_view path, std::vector<std::string_view>* parts) {
  parts->clear();
  if (path.empty()) return true;
  std::size_t start = 0;
  while (true) {
    std::size_t end = path.find('\\', start);
    std::string_view part = path.substr(start, end == std::string_view::npos ? end : end - start);
    if (!ValidKeyName(part) || parts->size() >= kMaxDepth) return false;
    parts->push_back(part);
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

std::mutex g_failMutex;
int g_failCountdown = 0;

// True when the key creation hook says this creation fails.
bool CreationShouldFail() {
  std::lock_guard lock(g_failMutex);
  if (g_failCountdown <= 0) return false;
  return --g_failCountdown == 0;
}

}  // namespace

bool StorableRegistryText(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool SameRegistryName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

bool RegistryNameLess::operator()(std::string_view a, std::string_view b) const {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    auto ca = static_cast<unsigned char>(Fold(a[i]));
    auto cb = static_cast<unsigned char>(Fold(b[i]));
    if (ca != cb) return ca < cb;
  }
  return a.size() < b.size();
}

// ---- RegistryKey ------------------------------------------------------------

const std::string* RegistryKey::GetValue(std::string_view name) const {
  auto it = m_values.find(name);
  return it == m_values.end() ? nullptr : &it->second;
}

bool RegistryKey::SetValue(std::string_view name, std::string_view data) {
  if (!StorableRegistryText(name) || !StorableRegistryText(data)) return false;
  auto it = m_values.find(name);
  if (it == m_values.end())
    m_values.emplace(std::string(name), std::string(data));
  else
    it->second.assign(data);
  return true;
}

bool RegistryKey::DeleteValue(std::string_view name) {
  auto it = m_values.find(name);
  if (it == m_values.end()) return false;
  m_values.erase(it);
  return true;
}

std::vector<std::string> RegistryKey::ValueNames() const {
  std::vector<std::string> names;
  for (const auto& [name, data] : m_values) names.push_back(name);
  return names;
}

RegistryKey* RegistryKey::Subkey(std::string_view name) {
  auto it = m_subkeys.find(name);
  return it == m_subkeys.end() ? nullptr : it->second.get();
}

const RegistryKey* RegistryKey::Subkey(std::string_view name) const {
  auto it = m_subkeys.find(name);
  return it == m_subkeys.end() ? nullptr : it->second.get();
}

std::vector<std::string> RegistryKey::SubkeyNames() const {
  std::vector<std::string> names;
  for (const auto& [name, key] : m_subkeys) names.push_back(name);
  return names;
}

// ---- RegistryTree -----------------------------------------------------------

RegistryTree::RegistryTree() : m_root(std::make_unique<RegistryKey>(std::string(kRootName))) {}

RegistryTree::RegistryTree(const RegistryTree& other) : RegistryTree() { *this = other; }

RegistryTree& RegistryTree::operator=(const RegistryTree& other) {
  if (this != &other) m_root = Clone(*other.m_root);
  return *this;
}

std::unique_ptr<RegistryKey> RegistryTree::Clone(const RegistryKey& key) {
  auto copy = std::make_unique<RegistryKey>(key.m_name);
  copy->m_values = key.m_values;
  for (const auto& [name, subkey] : key.m_subkeys) copy->m_subkeys.emplace(name, Clone(*subkey));
  return copy;
}

RegistryTree::RegistryTree(RegistryTree&&) noexcept = default;
RegistryTree& RegistryTree::operator=(RegistryTree&&) noexcept = default;
RegistryTree::~RegistryTree() = default;

RegistryKey* RegistryTree::Find(std::string_view path) {
  return const_cast<RegistryKey*>(static_cast<const RegistryTree*>(this)->Find(path));
}

const RegistryKey* RegistryTree::Find(std::string_view path) const {
  std::vector<std::string_view> parts;
  if (!SplitPath(path, &parts)) return nullptr;
  const RegistryKey* key = m_root.get();
  for (std::string_view part : parts) {
    key = key->Subkey(part);
    if (!key) return nullptr;
  }
  return key;
}

RegistryKey* RegistryTree::OpenOrCreate(const std::vector<std::string_view>& parts) {
  RegistryKey* key = m_root.get();
  for (std::string_view part : parts) {
    auto it = key->m_subkeys.find(part);
    if (it == key->m_subkeys.end())
      it = key->m_subkeys.emplace(std::string(part), std::make_unique<RegistryKey>(std::string(part)))
               .first;
    key = it->second.get();
  }
  return key;
}

RegistryKey* RegistryTree::Create(std::string_view path) {
  std::vector<std::string_view> parts;
  if (!SplitPath(path, &parts)) return nullptr;
  if (CreationShouldFail()) return nullptr;
  return OpenOrCreate(parts);
}

bool RegistryTree::Delete(std::string_view path) {
  std::vector<std::string_view> parts;
  if (!SplitPath(path, &parts) || parts.empty()) return false;
  RegistryKey* parent = m_root.get();
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    parent = parent->Subkey(parts[i]);
    if (!parent) return false;
  }
  auto it = parent->m_subkeys.find(parts.back());
  if (it == parent->m_subkeys.end()) return false;
  parent->m_subkeys.erase(it);
  return true;
}

bool RegistryTree::DeleteIfNoSubkeys(std::string_view path) {
  const RegistryKey* key = Find(path);
  if (!key || key == m_root.get() || key->HasSubkeys()) return false;
  return Delete(path);
}

namespace {

void AppendQuoted(std::string& out, std::string_view s) {
  out += '"';
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

void WriteValues(const RegistryKey& key, std::string& out) {
  for (const std::string& name : key.ValueNames()) {
    if (name.empty())
      out += '@';
    else
      AppendQuoted(out, name);
    out += '=';
    AppendQuoted(out, *key.GetValue(name));
    out += kNewline;
  }
}

void WriteKey(const RegistryKey& key, const std::string& path, bool isRoot, std::string& out) {
  if (!isRoot || key.HasValues()) {
    out += '[';
    out += path;
    out += ']';
    out += kNewline;
    WriteValues(key, out);
    out += kNewline;
  }
  for (const std::string& name : key.SubkeyNames())
    WriteKey(*key.Subkey(name), path + "\\" + name, false, out);
}

// "+ NAME" opens a subkey of the key open above it, "-" closes it.
void WriteNested(const RegistryKey& key, std::string& out) {
  WriteValues(key, out);
  for (const std::string& name : key.SubkeyNames()) {
    out += "+ ";
    AppendQuoted(out, name);
    out += kNewline;
    WriteNested(*key.Subkey(name), out);
    out += '-';
    out += kNewline;
  }
}

// About how long the tree's text is in each form (quotes' escapes aside):
// the values' lines are the same in both, the keys' lines are not.
void MeasureForms(const RegistryKey& key, std::uint64_t pathLength, std::uint64_t* flat,
                  std::uint64_t* nested) {
  for (const std::string& name : key.ValueNames()) {
    const std::uint64_t line = name.size() + key.GetValue(name)->size() + 7;
    *flat += line;
    *nested += line;
  }
  for (const std::string& name : key.SubkeyNames()) {
    const std::uint64_t path = pathLength + 1 + name.size();
    *flat += path + 6;
    *nested += name.size() + 8;
    MeasureForms(*key.Subkey(name), path, flat, nested);
  }
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Reads a quoted REGEDIT4 string at the start of `s` and moves past it.
bool ReadQuoted(std::string_view& s, std::string* out, std::string* reason) {
  if (s.empty() || s.front() != '"') {
    *reason = "expected a quoted string";
    return false;
  }
  out->clear();
  std::size_t i = 1;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') break;
    if (c == '\\') {
      if (i + 1 >= s.size() || (s[i + 1] != '\\' && s[i + 1] != '"')) {
        *reason = "bad escape in a quoted string";
        return false;
      }
      c = s[++i];
    }
    *out += c;
  }
  if (i >= s.size()) {
    *reason = "unterminated quoted string";
    return false;
  }
  s.remove_prefix(i + 1);
  return true;
}

}  // namespace

std::string RegistryTree::ToText() const {
  std::uint64_t flat = 0, nested = 0;
  MeasureForms(*m_root, kRootName.size(), &flat, &nested);
  std::string out;
  if (flat <= kFlatAllowance * nested) {
    out = "REGEDIT4";
    out += kNewline;
    out += kNewline;
    WriteKey(*m_root, std::string(kRootName), true, out);
    return out;
  }
  out = kNestedHeader;
  out += kNewline;
  out += "; Each key once: \"+ NAME\" opens a subkey of the key open above it, \"-\" closes it.";
  out += kNewline;
  WriteNested(*m_root, out);
  return out;
}

bool RegistryTree::FromText(std::string_view text, std::string* error) {
  RegistryTree parsed;
  RegistryKey* current = nullptr;
  bool sawHeader = false;
  // In the nested form: the keys open, the root first.
  bool nested = false;
  std::vector<RegistryKey*> open;
  std::size_t lineNo = 0;
  auto fail = [&](const std::string& reason) {
    if (error) *error = "line " + std::to_string(lineNo) + ": " + reason;
    return false;
  };
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? end : end - pos);
    pos = end == std::string_view::npos ? text.size() + 1 : end + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = Trim(line);
    if (line.empty() || line.front() == ';') continue;
    if (!sawHeader) {
      nested = line == kNestedHeader;
      if (!nested && line != "REGEDIT4")
        return fail("the file starts with neither REGEDIT4 nor " + std::string(kNestedHeader));
      sawHeader = true;
      if (nested) {
        current = parsed.m_root.get();
        open.push_back(current);
      }
      continue;
    }
    if (nested && line.front() == '+') {
      line = Trim(line.substr(1));
      std::string name;
      std::string reason;
      if (!ReadQuoted(line, &name, &reason)) return fail(reason);
      if (!Trim(line).empty()) return fail("unexpected text after the key name");
      if (!ValidKeyName(name)) return fail("invalid key name");
      if (open.size() > kMaxDepth) return fail("keys nested too deeply");
      auto it = current->m_subkeys.find(name);
      if (it == current->m_subkeys.end())
        it = current->m_subkeys.emplace(name, std::make_unique<RegistryKey>(name)).first;
      current = it->second.get();
      open.push_back(current);
      continue;
    }
    if (nested && line == "-") {
      if (open.size() == 1) return fail("a - with no key open");
      open.pop_back();
      current = open.back();
      continue;
    }
    if (!nested && line.front() == '[') {
      if (line.back() != ']') return fail("a key line must end with ]");
      std::string_view path = line.substr(1, line.size() - 2);
      bool remove = !path.empty() && path.front() == '-';
      if (remove) path.remove_prefix(1);
      if (path.size() < kRootName.size() || !SameRegistryName(path.substr(0, kRootName.size()), kRootName) ||
          (path.size() > kRootName.size() && path[kRootName.size()] != '\\'))
        return fail("only keys under HKEY_CLASSES_ROOT are kept here");
      path.remove_prefix(path.size() > kRootName.size() ? kRootName.size() + 1 : kRootName.size());
      std::vector<std::string_view> parts;
      if (!SplitPath(path, &parts)) return fail("invalid key name");
      if (remove) {
        if (parts.empty()) return fail("the root cannot be deleted");
        parsed.Delete(path);
        current = nullptr;
      } else {
        current = parsed.OpenOrCreate(parts);
      }
      continue;
    }
    if (line.front() == '@' || line.front() == '"') {
      if (!current) return fail("a value outside a key");
      std::string name;
      std::string reason;
      if (line.front() == '@') {
        line.remove_prefix(1);
      } else if (!ReadQuoted(line, &name, &reason)) {
        return fail(reason);
      }
      line = Trim(line);
      if (line.empty() || line.front() != '=') return fail("expected =");
      line = Trim(line.substr(1));
      if (line == "-") {
        current->DeleteValue(name);
        continue;
      }
      if (line.empty() || line.front() != '"') return fail("only string values are kept here");
      std::string data;
      if (!ReadQuoted(line, &data, &reason)) return fail(reason);
      if (!Trim(line).empty()) return fail("unexpected text after the value");
      if (!current->SetValue(name, data)) return fail("a control character in a value");
      continue;
    }
    return fail("unexpected text");
  }
  // A file of blank lines only is an empty registry.
  m_root = std::move(parsed.m_root);
  return true;
}

void SetRegistryKeyCreationFailure(int n) {
  std::lock_guard lock(g_failMutex);
  g_failCountdown = n > 0 ? n : 0;
}

}  // namespace dravik::platform
