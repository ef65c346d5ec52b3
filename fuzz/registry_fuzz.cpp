// The registry file parser. A text that parses comes back the same through
// its own text; a text that does not is refused with the line at fault (the
// lines before it parse, the line itself gives the same error), leaves the
// tree it was read into as it was, and as the registry file it is reported
// with its path and never overwritten by a transaction.
#include <cstdint>
#include <string>
#include <string_view>

#include "dravik/platform/registry.h"
#include "fuzz_target.h"
#include "parser_check.h"

namespace {

using dravik::fuzz::Require;
using dravik::platform::RegistryTree;

std::string g_path;

// What a tree held before a parse into it was tried.
const char kPrior[] =
    "REGEDIT4\r\n\r\n[HKEY_CLASSES_ROOT\\CLSID\\{60CC4874-0AD8-11D4-831C-00C04FA149F1}]\r\n"
    "@=\"VideoCrossFade Class\"\r\n";

// The offset where line `n` (from 1) starts, or the text's size.
std::size_t LineStart(std::string_view text, std::size_t n) {
  std::size_t pos = 0;
  for (std::size_t line = 1; line < n; ++line) {
    const std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) return text.size();
    pos = nl + 1;
  }
  return pos;
}

void CheckRefusal(std::string_view text, const std::string& error) {
  // "line N: reason", N within the text.
  Require(error.rfind("line ", 0) == 0, "a parse error without its line", error);
  std::size_t n = 0, i = 5;
  while (i < error.size() && error[i] >= '0' && error[i] <= '9') n = n * 10 + (error[i++] - '0');
  Require(i > 5 && error.compare(i, 2, ": ") == 0 && error.size() > i + 2,
          "a parse error not of the form line N: reason", error);
  std::size_t lines = 1;
  for (char c : text) lines += c == '\n';
  Require(n >= 1 && n <= lines, "a parse error names a line outside the text", error);

  RegistryTree before;
  std::string other;
  Require(before.FromText(text.substr(0, LineStart(text, n)), &other),
          "the lines before the one at fault do not parse", error + " / " + other);
  RegistryTree upTo;
  Require(!upTo.FromText(text.substr(0, LineStart(text, n + 1)), &other) && other == error,
          "the text up to the line at fault does not give its error", error + " / " + other);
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
  const std::string text(reinterpret_cast<const char*>(data), size);

  RegistryTree tree;
  std::string error;
  Require(tree.FromText(kPrior, &error), "the prior text does not parse", error);
  const std::string prior = tree.ToText();
  const bool parsed = tree.FromText(text, &error);
  if (parsed) {
    const std::string once = tree.ToText();
    RegistryTree again;
    Require(again.FromText(once, &error), "the text of a parsed tree does not parse", error);
    Require(again.ToText() == once, "a parsed tree changes through its own text");
  } else {
    Require(tree.ToText() == prior, "a failed parse changed the tree");
    CheckRefusal(text, error);
  }

  // The same text as the registry file, under one transaction that adds a key.
  dravik::fuzz::WriteWholeFile(g_path, text);
  const HRESULT hr = dravik::platform::EditRegistry([](RegistryTree& t) -> HRESULT {
    dravik::platform::RegistryKey* key = t.Create("Fuzz\\Probe");
    return key && key->SetValue("", "1") ? S_OK : E_FAIL;
  });
  const std::string after = dravik::fuzz::ReadWholeFile(g_path);
  if (parsed) {
    Require(hr == S_OK, "a transaction on a file that parses failed",
            dravik::platform::LastRegistryError());
    tree.Create("Fuzz\\Probe")->SetValue("", "1");
    Require(after == tree.ToText(), "the saved file is not the edited tree");
  } else {
    Require(hr == REGDB_E_READREGDB, "a file that does not parse was not refused");
    Require(after == text, "a file that does not parse was overwritten");
    Require(dravik::platform::LastRegistryError() == g_path + ": " + error,
            "the refusal does not name the file and the line",
            dravik::platform::LastRegistryError());
  }
  return 0;
}
