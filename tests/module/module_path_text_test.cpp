// Module paths whose text is not plain ASCII, as registration writes them.
#include "module_fixture.h"

namespace dravik::testing {
namespace {

std::string Value(const platform::RegistryTree& tree, const std::string& key) {
  const platform::RegistryKey* k = tree.Find(key);
  if (!k) return "<no key>";
  const std::string* v = k->GetValue("");
  return v ? *v : "<no value>";
}

// The class keys take the path byte for byte. The type library travels by
// wide-text paths, which hold any Unicode text but not bytes that are no
// UTF-8: such a path cannot reach the library, and registration says so
// rather than writing a path that names some other file.
TEST_F(ModuleTest, ModulePathsOutsideAsciiInTheRegistry) {
  const std::string typeLib = "TypeLib\\" + GuidKey(LIBID_DRAVIKLib) + "\\1.0\\0\\win64";
  const std::string wipe = "CLSID\\" + GuidKey(CLSID_VideoWipe) + "\\InprocServer32";
  const struct {
    const char* what;
    std::string dir;
    HRESULT expected;
  } rows[] = {
      {"accents and a character outside the basic plane", "caf\xC3\xA9 \xF0\x9F\x98\x80", S_OK},
      {"a Latin-1 byte that is no UTF-8", "caf\xE9", TYPE_E_CANTLOADLIBRARY},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    LoadedModule other;
    const auto copy = LoadCopy(row.dir, &other);
    ASSERT_TRUE(other.module);
    EXPECT_EQ(other.registerServer(), row.expected);
    auto tree = SavedRegistry();
    EXPECT_EQ(Value(tree, wipe), copy.string());
    EXPECT_EQ(Value(tree, typeLib), SUCCEEDED(row.expected) ? copy.string() : "<no key>");
    EXPECT_EQ(other.unregisterServer(), S_OK);
    tree = SavedRegistry();
    EXPECT_EQ(Value(tree, wipe), "<no key>");
    EXPECT_EQ(Value(tree, typeLib), "<no key>");
    other.Free();
  }
}

}  // namespace
}  // namespace dravik::testing
