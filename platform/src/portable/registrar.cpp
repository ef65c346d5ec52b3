// The registrar: parses registration scripts and runs them against the
// registry, for registration or removal.
//
//   HKCR
//   {
//       NoRemove CLSID
//       {
//           ForceRemove {clsid} = s 'Name Class'
//           {
//               InprocServer32 = s '%MODULE%'
//               {
//                   val ThreadingModel = s 'Apartment'
//               }
//           }
//       }
//   }
//
// The whole script is parsed before anything is written, so a script with an
// error never runs halfway.
#include "dravik/platform/registrar.h"

#include <cstddef>
#include <optional>

#include "registry_store.h"

namespace dravik::platform {

namespace {

thread_local std::string t_lastError;

// Nesting deeper than any real script; bounds the parser's recursion.
constexpr int kMaxDepth = 64;
constexpr std::size_t kMaxKeyName = 255;

// Keywords and replacement names compare as registry names do: ASCII case
// ignored.
bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

enum class Flag { None, ForceRemove, NoRemove, Delete };

struct Entry {
  bool isValue = false;  // "val Name = s '...'"
  Flag flag = Flag::None;
  std::string name;
  std::optional<std::string> value;
  std::vector<Entry> children;
};

struct SyntaxError {
  int line;
  std::string reason;
};

// Script text after %NAME% replacement, with the source line of each byte so
// that errors point at the script as written.
struct Source {
  std::string text;
  std::vector<int> lines;
};

bool Expand(std::string_view script,
            const std::vector<std::pair<std::string, std::string>>& replacements, Source* out,
            SyntaxError* error) {
  // Editors may save a script with a byte-order mark.
  if (script.substr(0, 3) == "\xEF\xBB\xBF") script.remove_prefix(3);
  int line = 1;
  for (std::size_t i = 0; i < script.size(); ++i) {
    char c = script[i];
    if (c == '%') {
      std::size_t close = script.find('%', i + 1);
      if (close == std::string_view::npos) {
        *error = {line, "a % without its closing %"};
        return false;
      }
      std::string_view name = script.substr(i + 1, close - i - 1);
      if (name.empty()) {
        out->text += '%';
        out->lines.push_back(line);
      } else {
        const std::string* replacement = nullptr;
        for (const auto& [key, value] : replacements)
          if (SameWord(key, name)) {
            replacement = &value;
            break;
          }
        if (!replacement) {
          *error = {line, "no replacement for %" + std::string(name) + "%"};
          return false;
        }
        out->text += *replacement;
        out->lines.insert(out->lines.end(), replacement->size(), line);
      }
      i = close;
      continue;
    }
    out->text += c;
    out->lines.push_back(line);
    if (c == '\n') ++line;
  }
  return true;
}

enum class TokenKind { End, Word, Quoted, Open, Close, Equals };

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;
  int line = 0;
};

class Parser {
 public:
  explicit Parser(const Source& source) : m_source(source) {}

  bool ParseScript(std::vector<Entry>* roots, SyntaxError* error) {
    try {
      Advance();
      while (m_token.kind != TokenKind::End) {
        if (m_token.kind != TokenKind::Word ||
            !(SameWord(m_token.text, "HKCR") || SameWord(m_token.text, "HKEY_CLASSES_ROOT")))
          Fail(m_token.kind == TokenKind::Word ? "only the classes root (HKCR) is kept here"
                                               : "expected a root key");
        Advance();
        Expect(TokenKind::Open, "expected { after the root key");
        Entry root;
        root.flag = Flag::NoRemove;  // the root itself is never written or removed
        ParseBody(&root.children, 1);
        roots->push_back(std::move(root));
      }
      return true;
    } catch (const SyntaxError& e) {
      *error = e;
      return false;
    }
  }

 private:
  [[noreturn]] void Fail(const std::string& reason) { throw SyntaxError{m_token.line, reason}; }

  void Expect(TokenKind kind, const char* reason) {
    if (m_token.kind != kind) Fail(reason);
    Advance();
  }

  static bool Space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

  void Advance() {
    const std::string& s = m_source.text;
    while (m_pos < s.size() && Space(s[m_pos])) ++m_pos;
    m_token = Token{};
    if (m_pos >= s.size()) {
      m_token.line = m_source.lines.empty() ? 1 : m_source.lines.back();
      return;
    }
    m_token.line = m_source.lines[m_pos];
    if (s[m_pos] == '\'') {
      // '' stands for one apostrophe inside a quoted text.
      m_token.kind = TokenKind::Quoted;
      ++m_pos;
      while (true) {
        if (m_pos >= s.size()) Fail("unterminated quoted text");
        if (s[m_pos] == '\'') {
          if (m_pos + 1 < s.size() && s[m_pos + 1] == '\'') {
            m_token.text += '\'';
            m_pos += 2;
            continue;
          }
          ++m_pos;
          return;
        }
        m_token.text += s[m_pos++];
      }
    }
    // Words run to the next white space, so that "{clsid}" is a name and
    // only a lone "{", "}" or "=" is punctuation.
    while (m_pos < s.size() && !Space(s[m_pos])) {
      if (s[m_pos] == '\'') Fail("an apostrophe inside a word");
      m_token.text += s[m_pos++];
    }
    if (m_token.text == "{")
      m_token.kind = TokenKind::Open;
    else if (m_token.text == "}")
      m_token.kind = TokenKind::Close;
    else if (m_token.text == "=")
      m_token.kind = TokenKind::Equals;
    else
      m_token.kind = TokenKind::Word;
  }

  bool IsName() const {
    return m_token.kind == TokenKind::Word || m_token.kind == TokenKind::Quoted;
  }

  // "= s 'text'"; the current token is the "=".
  std::string ParseAssignment() {
    Advance();
    if (m_token.kind != TokenKind::Word) Fail("expected a value type after =");
    if (!SameWord(m_token.text, "s")) Fail("only string values (s) are kept here");
    Advance();
    if (!IsName()) Fail("expected a value after the type");
    std::string value = m_token.text;
    Advance();
    return value;
  }

  void CheckKeyName(const std::string& name) {
    if (name.empty()) Fail("an empty key name");
    if (name.size() > kMaxKeyName) Fail("a key name longer than 255 characters");
    if (name.find_first_of(std::string_view("\\\r\n\0", 4)) != std::string::npos)
      Fail("a key name with a backslash or a line break");
  }

  void ParseBody(std::vector<Entry>* entries, int depth) {
    if (depth > kMaxDepth) Fail("keys nested too deeply");
    while (m_token.kind != TokenKind::Close) {
      if (m_token.kind == TokenKind::End) Fail("missing }");
      Entry entry;
      if (m_token.kind == TokenKind::Word && SameWord(m_token.text, "val")) {
        entry.isValue = true;
        Advance();
        if (!IsName()) Fail("expected a value name after val");
        entry.name = m_token.text;
        if (entry.name.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
          Fail("a value name with a line break");
        Advance();
        if (m_token.kind != TokenKind::Equals) Fail("expected = after the value name");
        entry.value = ParseAssignment();
        entries->push_back(std::move(entry));
        continue;
      }
      if (m_token.kind == TokenKind::Word) {
        if (SameWord(m_token.text, "ForceRemove"))
          entry.flag = Flag::ForceRemove;
        else if (SameWord(m_token.text, "NoRemove"))
          entry.flag = Flag::NoRemove;
        else if (SameWord(m_token.text, "Delete"))
          entry.flag = Flag::Delete;
        if (entry.flag != Flag::None) Advance();
      }
      if (!IsName()) Fail("expected a key name");
      entry.name = m_token.text;
      CheckKeyName(entry.name);
      Advance();
      if (m_token.kind == TokenKind::Equals) entry.value = ParseAssignment();
      if (m_token.kind == TokenKind::Open) {
        Advance();
        ParseBody(&entry.children, depth + 1);
      }
      entries->push_back(std::move(entry));
    }
    Advance();  // the }
  }

  const Source& m_source;
  std::size_t m_pos = 0;
  Token m_token;
};

std::string Join(const std::string& parent, const std::string& name) {
  return parent.empty() ? name : parent + "\\" + name;
}

struct WrittenKey {
  std::string path;
  const Entry* entry;
};

void RemoveValuesOf(RegistryStore& store, const std::string& path, const Entry& entry) {
  if (!store.KeyExists(path)) return;
  for (const Entry& child : entry.children)
    if (child.isValue) store.DeleteValue(path, child.name);
}

// What stopped a registration, for the message.
std::string ValueFailure(const std::string& path, const std::string& name, const std::string& data) {
  std::string what = name.empty() ? "the default value of " + path : "the value " + name + " of " + path;
  what += " could not be stored";
  if (data.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
    what += ": it holds a line break or a NUL";
  return what;
}

// The first value of the entries that the store can never hold, as what
// stops the registration; "" when it can hold them all. Looked for before
// anything is written, so such a script writes nothing.
std::string UnstorableValue(RegistryStore& store, const std::string& parent, const std::vector<Entry>& entries) {
  for (const Entry& entry : entries) {
    if (entry.isValue) {
      if (!store.CanHold(*entry.value)) return ValueFailure(parent, entry.name, *entry.value);
      continue;
    }
    if (entry.flag == Flag::Delete) continue;
    const std::string path = Join(parent, entry.name);
    if (entry.value && !store.CanHold(*entry.value)) return ValueFailure(path, "", *entry.value);
    if (std::string failure = UnstorableValue(store, path, entry.children); !failure.empty()) return failure;
  }
  return {};
}

// Writes the entries under `parent`; false, with `failure` saying what, when
// a key cannot be created or a value cannot be stored: a registration
// missing a value (a module path, say) would leave its class half
// registered while reporting success. Every key opened or created is
// recorded, parents before children.
bool Register(RegistryStore& store, const std::string& parent, const std::vector<Entry>& entries,
              std::vector<WrittenKey>* written, std::string* failure) {
  for (const Entry& entry : entries) {
    if (entry.isValue) {
      if (!store.SetValue(parent, entry.name, *entry.value)) {
        *failure = ValueFailure(parent, entry.name, *entry.value);
        return false;
      }
      continue;
    }
    std::string path = Join(parent, entry.name);
    if (entry.flag == Flag::Delete) {
      store.DeleteTree(path);
      continue;
    }
    if (entry.flag == Flag::ForceRemove) store.DeleteTree(path);
    if (!store.CreateKey(path)) {
      *failure = "the registry key " + path + " could not be created";
      return false;
    }
    written->push_back({path, &entry});
    if (entry.value && !store.SetValue(path, "", *entry.value)) {
      *failure = ValueFailure(path, "", *entry.value);
      return false;
    }
    if (!Register(store, path, entry.children, written, failure)) return false;
  }
  return true;
}

// Removes what the entries name, deepest first; a key goes only when nothing
// is left under it, and NoRemove keys stay.
void Unregister(RegistryStore& store, const std::string& parent,
                const std::vector<Entry>& entries) {
  for (const Entry& entry : entries) {
    if (entry.isValue || entry.flag == Flag::Delete) continue;
    std::string path = Join(parent, entry.name);
    if (!store.KeyExists(path)) continue;
    Unregister(store, path, entry.children);
    RemoveValuesOf(store, path, entry);
    if (entry.flag != Flag::NoRemove) store.DeleteIfNoSubkeys(path);
  }
}

}  // namespace

HRESULT RunRegistrarScript(std::string_view script, bool registering,
                           const std::vector<std::pair<std::string, std::string>>& replacements) {
  t_lastError.clear();
  std::vector<Entry> roots;
  try {
    Source source;
    SyntaxError error;
    if (!Expand(script, replacements, &source, &error) ||
        !Parser(source).ParseScript(&roots, &error)) {
      t_lastError = "line " + std::to_string(error.line) + ": " + error.reason;
      return DISP_E_EXCEPTION;
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }

  std::string failure;
  bool refused = false;
  std::string storeError;
  HRESULT hr = EditRegistryStore(
      [&](RegistryStore& store) -> HRESULT {
        std::vector<WrittenKey> written;
        if (registering) {
          for (const Entry& root : roots) {
            failure = UnstorableValue(store, "", root.children);
            // Failed, so that not even an empty registry file is made.
            if (!failure.empty()) {
              refused = true;
              return DISP_E_EXCEPTION;
            }
          }
        }
        for (const Entry& root : roots) {
          if (!registering) {
            Unregister(store, "", root.children);
            RemoveValuesOf(store, "", root);
            continue;
          }
          if (Register(store, "", root.children, &written, &failure)) continue;
          // Take back what this script wrote, by the removal rules; the
          // rolled-back registry is saved and the failure reported.
          for (auto it = written.rbegin(); it != written.rend(); ++it) {
            RemoveValuesOf(store, it->path, *it->entry);
            if (it->entry->flag != Flag::NoRemove) store.DeleteIfNoSubkeys(it->path);
          }
          break;
        }
        return S_OK;
      },
      &storeError);
  if (refused) {
    t_lastError = failure;
    return DISP_E_EXCEPTION;
  }
  if (FAILED(hr)) {
    t_lastError = storeError;
    return hr;
  }
  if (!failure.empty()) {
    t_lastError = failure;
    return DISP_E_EXCEPTION;
  }
  return S_OK;
}

std::string LastRegistrarError() { return t_lastError; }

}  // namespace dravik::platform
