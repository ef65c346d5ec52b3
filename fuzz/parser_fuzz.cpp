// The text parsers that read files from disk: the registry file, the
// registrar's scripts and the type-library description. Each input picks a
// parser with its first byte; the rest is the text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dravik/platform/com_ptr.h"
#include "dravik/platform/registrar.h"
#include "dravik/platform/registry.h"
#include "dravik/platform/typelib.h"
#include "parser_fuzz.h"

namespace dravik::fuzz {

int RunParser(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0: {
      // A registry file that parses must come back the same through its
      // own text.
      platform::RegistryTree tree;
      std::string error;
      if (!tree.FromText(text, &error)) break;
      const std::string once = tree.ToText();
      platform::RegistryTree again;
      if (!again.FromText(once, &error) || again.ToText() != once) __builtin_trap();
      break;
    }
    case 1: {
      ComPtr<ITypeLib> lib;
      if (SUCCEEDED(platform::LoadTypeLibFromText(text, lib.Put()))) {
        const UINT count = lib->GetTypeInfoCount();
        for (UINT i = 0; i < count; ++i) {
          ComPtr<ITypeInfo> info;
          if (FAILED(lib->GetTypeInfo(i, info.Put()))) continue;
          TYPEATTR* attr = nullptr;
          if (SUCCEEDED(info->GetTypeAttr(&attr))) {
            for (UINT f = 0; f < attr->cFuncs; ++f) {
              FUNCDESC* desc = nullptr;
              if (SUCCEEDED(info->GetFuncDesc(f, &desc))) info->ReleaseFuncDesc(desc);
            }
            info->ReleaseTypeAttr(attr);
          }
        }
      }
      break;
    }
    case 2: {
      // Registration, then removal, against the registry file the driver
      // chose (DRAVIK_REGISTRY).
      const std::vector<std::pair<std::string, std::string>> replacements = {
          {"MODULE", "/opt/it''s/dravik.so"}};
      if (SUCCEEDED(platform::RunRegistrarScript(text, true, replacements))) {
        platform::RunRegistrarScript(text, false, replacements);
      }
      break;
    }
  }
  return 0;
}

}  // namespace dravik::fuzz
