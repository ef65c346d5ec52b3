// The registrar: parses a fuzzed script and runs it for registration and for
// removal against a registry file in a scratch directory.
//
// Input: SCRIPT [NUL MODULE [NUL OPTIONS]]. MODULE replaces %MODULE%
// (default: a path with an apostrophe, doubled as callers do). The first
// byte of OPTIONS picks the file the script meets (bits 0-1: 0 none, 2 a
// corrupt file, else a registry already holding classes) and, in bits 2-7,
// the key creation that fails (0: none).
//
// Checked: a script that does not parse writes nothing, for either run; a
// corrupt file is refused and kept; a failed key creation takes back the
// keys the script created (those it marked NoRemove aside); registering
// twice is registering once; after registration and removal, no key the
// script created is left unless it, or a key left under it, was marked
// NoRemove; a key that was there before is lost only to a ForceRemove or
// Delete of it or a key above it, or to removal of a key the script names.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dravik/platform/registrar.h"
#include "dravik/platform/registry.h"
#include "fuzz_target.h"
#include "parser_check.h"

namespace {

using dravik::fuzz::ReadWholeFile;
using dravik::fuzz::Require;
using dravik::fuzz::WriteWholeFile;
using dravik::platform::RegistryKey;
using dravik::platform::RegistryTree;
using dravik::platform::RunRegistrarScript;

std::string g_path;

const char kHolding[] =
    "REGEDIT4\r\n\r\n"
    "[HKEY_CLASSES_ROOT\\CLSID\\{0D43FE01-F093-11CF-8940-00A0C9054228}]\r\n@=\"Other Class\"\r\n\r\n"
    "[HKEY_CLASSES_ROOT\\CLSID\\{0D43FE01-F093-11CF-8940-00A0C9054228}\\InprocServer32]\r\n"
    "@=\"/usr/lib/other.so\"\r\n\"ThreadingModel\"=\"Both\"\r\n\r\n"
    "[HKEY_CLASSES_ROOT\\CLSID\\{22A0ABC1-EE91-11D3-831C-00C04FA149F1}\\Plugins\\Other]\r\n"
    "@=\"{0D43FE01-F093-11CF-8940-00A0C9054228}\"\r\n\r\n"
    "[HKEY_CLASSES_ROOT\\Other.Class]\r\n@=\"Other Class\"\r\n";
const char kCorrupt[] = "REGEDIT4\r\n\r\n[HKEY_CLASSES_ROOT\\CLSID\r\n@=\"torn";

std::string Fold(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Every key's path, folded as the registry compares names.
void CollectKeys(const RegistryKey& key, const std::string& path, std::set<std::string>* out) {
  for (const std::string& name : key.SubkeyNames()) {
    const std::string child = path.empty() ? Fold(name) : path + "\\" + Fold(name);
    out->insert(child);
    CollectKeys(*key.Subkey(name), child, out);
  }
}

std::set<std::string> KeysOfFile() {
  RegistryTree tree;
  std::string error;
  bool exists = false;
  const std::string text = ReadWholeFile(g_path, &exists);
  if (exists) Require(tree.FromText(text, &error), "the registrar left a file that does not parse", error);
  std::set<std::string> keys;
  CollectKeys(tree.Root(), "", &keys);
  return keys;
}

bool Space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The names of the script as the registrar reads it (after replacement),
// sorted by the word before them. Each set holds at least the keys so
// marked, which keeps the checks below sound.
struct ScriptNames {
  std::set<std::string> all;       // every word and quoted text
  std::set<std::string> noRemove;  // after NoRemove
  std::set<std::string> removing;  // after ForceRemove or Delete
};

ScriptNames NamesOf(std::string_view script, const std::string& module) {
  ScriptNames names;
  if (script.substr(0, 3) == "\xEF\xBB\xBF") script.remove_prefix(3);
  std::string text;
  for (std::size_t i = 0; i < script.size(); ++i) {
    if (script[i] != '%') {
      text += script[i];
      continue;
    }
    const std::size_t close = script.find('%', i + 1);
    if (close == std::string_view::npos) return names;  // did not parse
    text += close == i + 1 ? std::string("%") : module;
    i = close;
  }
  std::vector<std::pair<bool, std::string>> tokens;  // quoted?, text
  for (std::size_t i = 0; i < text.size();) {
    if (Space(text[i])) {
      ++i;
      continue;
    }
    std::string token;
    if (text[i] == '\'') {
      for (++i; i < text.size(); ++i) {
        if (text[i] == '\'') {
          if (i + 1 < text.size() && text[i + 1] == '\'') {
            token += '\'';
            ++i;
            continue;
          }
          ++i;
          break;
        }
        token += text[i];
      }
      tokens.emplace_back(true, token);
      continue;
    }
    while (i < text.size() && !Space(text[i])) token += text[i++];
    tokens.emplace_back(false, token);
  }
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    names.all.insert(Fold(tokens[i].second));
    if (tokens[i].first || i + 1 == tokens.size()) continue;
    const std::string word = Fold(tokens[i].second);
    if (word == "noremove") names.noRemove.insert(Fold(tokens[i + 1].second));
    if (word == "forceremove" || word == "delete") names.removing.insert(Fold(tokens[i + 1].second));
  }
  return names;
}

std::string LastName(const std::string& path) {
  const std::size_t slash = path.rfind('\\');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Keys the script created and that are still there are kept only by a key
// marked NoRemove: the key itself or one left under it.
void CheckCreatedKeysGone(const std::set<std::string>& before, const std::set<std::string>& now,
                          const std::set<std::string>& noRemove, const char* when) {
  for (const std::string& key : now) {
    if (before.count(key)) continue;
    bool kept = false;
    for (auto it = now.lower_bound(key); it != now.end() && !kept; ++it) {
      if (it->compare(0, key.size(), key) != 0) break;
      if (it->size() != key.size() && (*it)[key.size()] != '\\') continue;
      kept = noRemove.count(LastName(*it)) != 0;
    }
    Require(kept, when, key);
  }
}

// A key that was there before goes only when the script removes it: by a
// ForceRemove or Delete of it or of a key above it, or (when `byName`) as a
// key the script names.
void CheckOthersKept(const std::set<std::string>& before, const std::set<std::string>& now,
                     const ScriptNames& names, bool byName, const char* when) {
  for (const std::string& key : before) {
    if (now.count(key) || (byName && names.all.count(LastName(key)))) continue;
    bool removed = false;
    for (std::size_t end = 0; !removed && end != std::string::npos;) {
      end = key.find('\\', end + 1);
      removed = names.removing.count(LastName(key.substr(0, end))) != 0;
    }
    Require(removed, when, key);
  }
}

// Once per process: where the registry file lives, what is shared.
bool SetUp() {
  g_path = dravik::fuzz::ScratchRegistry();
  return true;
}
}  // namespace

int dravik::fuzz::RunOne(const std::uint8_t* data, std::size_t size) {
  static const bool ready = SetUp();
  (void)ready;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view script = input;
  std::string module = "/opt/it''s/dravik.so";
  std::uint8_t options = 1;
  if (const std::size_t nul = input.find('\0'); nul != std::string_view::npos) {
    script = input.substr(0, nul);
    std::string_view rest = input.substr(nul + 1);
    const std::size_t nul2 = rest.find('\0');
    module = std::string(rest.substr(0, nul2));
    if (nul2 != std::string_view::npos && nul2 + 1 < rest.size())
      options = static_cast<std::uint8_t>(rest[nul2 + 1]);
  }
  const std::vector<std::pair<std::string, std::string>> replacements = {{"MODULE", module}};
  const int baseline = options & 3;
  const int failAt = options >> 2;

  std::remove(g_path.c_str());
  if (baseline == 2)
    WriteWholeFile(g_path, kCorrupt);
  else if (baseline != 0)
    WriteWholeFile(g_path, kHolding);
  const std::string baseBytes = ReadWholeFile(g_path);
  const std::set<std::string> baseKeys = baseline == 2 ? std::set<std::string>{} : KeysOfFile();

  dravik::platform::SetRegistryKeyCreationFailure(failAt);
  HRESULT hr = RunRegistrarScript(script, true, replacements);
  dravik::platform::SetRegistryKeyCreationFailure(0);
  const std::string error = dravik::platform::LastRegistrarError();

  if (hr == DISP_E_EXCEPTION && error.rfind("line ", 0) == 0) {
    Require(ReadWholeFile(g_path) == baseBytes, "a script that does not parse wrote", error);
    Require(RunRegistrarScript(script, false, replacements) == DISP_E_EXCEPTION &&
                dravik::platform::LastRegistrarError() == error,
            "removal by a script that does not parse did not fail alike");
    Require(ReadWholeFile(g_path) == baseBytes, "removal by a script that does not parse wrote");
    return 0;
  }
  if (baseline == 2) {
    Require(hr == REGDB_E_READREGDB, "a corrupt registry file was not refused", error);
    Require(error.find(g_path) != std::string::npos, "the refusal does not name the file", error);
    Require(RunRegistrarScript(script, false, replacements) == REGDB_E_READREGDB,
            "removal from a corrupt registry file was not refused");
    Require(ReadWholeFile(g_path) == baseBytes, "a corrupt registry file was overwritten");
    return 0;
  }
  const ScriptNames names = NamesOf(script, module);
  if (hr == DISP_E_EXCEPTION && error.ends_with(" could not be stored: it holds a line break or a NUL")) {
    // A value the file cannot hold: refused before anything is written.
    Require(ReadWholeFile(g_path) == baseBytes, "a script with a value the file cannot hold wrote", error);
    return 0;
  }
  if (hr == DISP_E_EXCEPTION && failAt > 0) {
    Require(error.starts_with("the registry key ") && error.ends_with(" could not be created"),
            "an unexpected registration error", error);
    const std::set<std::string> rolledBack = KeysOfFile();
    CheckCreatedKeysGone(baseKeys, rolledBack, names.noRemove,
                         "a failed registration left a key it created");
    CheckOthersKept(baseKeys, rolledBack, names, true, "a failed registration removed a key");
    // The failure did its rollback; now register for real from where it left.
    hr = RunRegistrarScript(script, true, replacements);
  }
  Require(hr == S_OK, "registration by a script that parses failed",
          dravik::platform::LastRegistrarError());
  const std::string registered = ReadWholeFile(g_path);
  CheckOthersKept(baseKeys, KeysOfFile(), names, false, "registration removed a key");
  Require(RunRegistrarScript(script, true, replacements) == S_OK, "a second registration failed");
  Require(ReadWholeFile(g_path) == registered, "registering twice differs from registering once");

  Require(RunRegistrarScript(script, false, replacements) == S_OK, "removal failed",
          dravik::platform::LastRegistrarError());
  const std::set<std::string> removed = KeysOfFile();
  CheckCreatedKeysGone(baseKeys, removed, names.noRemove, "removal left a key the script created");
  CheckOthersKept(baseKeys, removed, names, true, "removal took a key the script does not name");
  return 0;
}
