// Registration of type libraries under TypeLib and Interface, and loading a
// library by its identifier and version from there.
#include <cctype>
#include <cstdio>
#include <string>

#include "dravik/platform/com_ptr.h"
#include "dravik/platform/guid_text.h"
#include "dravik/platform/registry.h"
#include "dravik/platform/typelib.h"

namespace dravik::platform {
namespace {

std::string Hex(unsigned v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x", v);
  return buf;
}

std::string VersionKey(REFGUID libid, WORD major, WORD minor) {
  return "TypeLib\\" + GuidToString(libid) + "\\" + Hex(major) + "." + Hex(minor);
}

const char* SysKindName(SYSKIND kind) {
  switch (kind) {
    case SYS_WIN16: return "win16";
    case SYS_WIN32: return "win32";
    case SYS_MAC: return "mac";
    case SYS_WIN64: return "win64";
  }
  return nullptr;
}

std::string Utf8(const OLECHAR* s) { return s ? WideToUtf8(s) : std::string(); }

// What the library hands out is given back on every path, also when copying
// it runs out of memory.
struct HeldString {
  BSTR text = nullptr;
  ~HeldString() { SysFreeString(text); }
};
struct HeldTypeAttr {
  ITypeInfo* info;
  TYPEATTR* attr = nullptr;
  ~HeldTypeAttr() {
    if (attr) info->ReleaseTypeAttr(attr);
  }
};

// Interfaces that the automation proxy marshals get an Interface key.
bool IsAutomationInterface(const TYPEATTR& a) {
  return a.typekind == TKIND_DISPATCH ||
         (a.typekind == TKIND_INTERFACE && (a.wTypeFlags & TYPEFLAG_FOLEAUTOMATION));
}

struct InterfaceRow {
  GUID iid;
  std::string name;
};

std::vector<InterfaceRow> AutomationInterfaces(ITypeLib* lib) {
  std::vector<InterfaceRow> rows;
  const UINT count = lib->GetTypeInfoCount();
  for (UINT i = 0; i < count; ++i) {
    ComPtr<ITypeInfo> info;
    if (FAILED(lib->GetTypeInfo(i, info.Put()))) continue;
    HeldTypeAttr held{info.Get()};
    if (FAILED(info->GetTypeAttr(&held.attr))) continue;
    if (IsAutomationInterface(*held.attr)) {
      HeldString name;
      info->GetDocumentation(MEMBERID_NIL, &name.text, nullptr, nullptr, nullptr);
      rows.push_back({held.attr->guid, Utf8(name.text)});
    }
  }
  return rows;
}

}  // namespace
}  // namespace dravik::platform

extern "C" {

HRESULT RegisterTypeLib(ITypeLib* lib, LPCOLESTR fullPath, LPCOLESTR helpDir) {
  using namespace dravik::platform;
  if (!lib || !fullPath) return E_INVALIDARG;
  TLIBATTR* attr = nullptr;
  HRESULT hr = lib->GetLibAttr(&attr);
  if (FAILED(hr)) return hr;
  const TLIBATTR a = *attr;
  lib->ReleaseTLibAttr(attr);
  HeldString doc;
  lib->GetDocumentation(-1, nullptr, &doc.text, nullptr, nullptr);
  const std::string help = Utf8(doc.text);
  const char* kind = SysKindName(a.syskind);
  if (!kind) return E_INVALIDARG;
  const std::string path = Utf8(fullPath);
  const std::string dir = Utf8(helpDir);
  const auto interfaces = AutomationInterfaces(lib);
  const std::string libid = GuidToString(a.guid);
  const std::string version = Hex(a.wMajorVerNum) + "." + Hex(a.wMinorVerNum);

  return EditRegistry([&](RegistryTree& tree) -> HRESULT {
    const std::string base = VersionKey(a.guid, a.wMajorVerNum, a.wMinorVerNum);
    // A value the registry cannot hold (a path with a line break) fails the
    // registration, which the failed transaction takes back whole.
    bool stored = true;
    auto set = [&](RegistryKey* key, std::string_view name, const std::string& data) {
      stored = key->SetValue(name, data) && stored;
    };
    RegistryKey* key = tree.Create(base);
    if (!key) return TYPE_E_REGISTRYACCESS;
    set(key, "", help);
    RegistryKey* pathKey = tree.Create(base + "\\" + Hex(a.lcid) + "\\" + kind);
    RegistryKey* flags = tree.Create(base + "\\FLAGS");
    if (!pathKey || !flags) return TYPE_E_REGISTRYACCESS;
    set(pathKey, "", path);
    set(flags, "", std::to_string(a.wLibFlags));
    if (helpDir) {
      RegistryKey* help = tree.Create(base + "\\HELPDIR");
      if (!help) return TYPE_E_REGISTRYACCESS;
      set(help, "", dir);
    }
    const std::string proxy = GuidToString(CLSID_PSOAInterface);
    for (const auto& row : interfaces) {
      const std::string ikey = "Interface\\" + GuidToString(row.iid);
      RegistryKey* k = tree.Create(ikey);
      RegistryKey* stub = tree.Create(ikey + "\\ProxyStubClsid");
      RegistryKey* stub32 = tree.Create(ikey + "\\ProxyStubClsid32");
      RegistryKey* owner = tree.Create(ikey + "\\TypeLib");
      if (!k || !stub || !stub32 || !owner) return TYPE_E_REGISTRYACCESS;
      set(k, "", row.name);
      set(stub, "", proxy);
      set(stub32, "", proxy);
      set(owner, "", libid);
      set(owner, "Version", version);
    }
    if (!stored) return TYPE_E_REGISTRYACCESS;
    return S_OK;
  });
}

HRESULT UnRegisterTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, SYSKIND syskind) {
  using namespace dravik::platform;
  const char* kind = SysKindName(syskind);
  if (!kind) return E_INVALIDARG;
  const std::string base = VersionKey(libid, major, minor);
  const std::string pathKey = base + "\\" + Hex(lcid) + "\\" + kind;

  const std::string version = Hex(major) + "." + Hex(minor);
  return EditRegistry([&](RegistryTree& tree) -> HRESULT {
    if (!tree.Find(pathKey)) return TYPE_E_REGISTRYACCESS;  // not registered
    // The interfaces of this library version are the ones whose TypeLib
    // key names it; a key another library has taken over stays.
    std::vector<std::string> owned;
    if (const RegistryKey* interfaces = tree.Find("Interface")) {
      for (const auto& name : interfaces->SubkeyNames()) {
        const RegistryKey* owner = tree.Find("Interface\\" + name + "\\TypeLib");
        const std::string* id = owner ? owner->GetValue("") : nullptr;
        const std::string* ver = owner ? owner->GetValue("Version") : nullptr;
        GUID ownerId;
        if (id && GuidFromString(*id, &ownerId) && ownerId == libid && (!ver || *ver == version)) {
          owned.push_back("Interface\\" + name);
        }
      }
    }
    for (const auto& key : owned) tree.Delete(key);
    tree.Delete(pathKey);
    tree.DeleteIfNoSubkeys(base + "\\" + Hex(lcid));
    // The version key goes once no locale is registered under it.
    if (RegistryKey* versionKey = tree.Find(base)) {
      bool otherLocale = false;
      for (const auto& name : versionKey->SubkeyNames()) {
        std::string lower;
        for (char c : name) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        if (lower != "flags" && lower != "helpdir") otherLocale = true;
      }
      if (!otherLocale) tree.Delete(base);
    }
    tree.DeleteIfNoSubkeys("TypeLib\\" + GuidToString(libid));
    return S_OK;
  });
}

HRESULT LoadRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, ITypeLib** lib) {
  using namespace dravik::platform;
  if (!lib) return E_INVALIDARG;
  *lib = nullptr;
  const char* kind = SysKindName(NativeSysKind());
  std::string path;
  const HRESULT hr = ReadRegistry([&](const RegistryTree& tree) {
    const RegistryKey* libKey = tree.Find("TypeLib\\" + GuidToString(libid));
    if (!libKey) return;
    // The exact version, else the newest compatible one: same major
    // version, minor version at least the one asked for.
    const RegistryKey* best = nullptr;
    unsigned bestMinor = 0;
    for (const auto& name : libKey->SubkeyNames()) {
      unsigned ma = 0, mi = 0;
      char tail = 0;
      if (std::sscanf(name.c_str(), "%x.%x%c", &ma, &mi, &tail) != 2) continue;
      if (ma != major || mi < minor) continue;
      if (!best || mi > bestMinor) {
        best = libKey->Subkey(name);
        bestMinor = mi;
      }
    }
    if (!best) return;
    const RegistryKey* locale = best->Subkey(Hex(lcid));
    if (!locale || !locale->Subkey(kind)) locale = best->Subkey("0");
    const RegistryKey* entry = locale ? locale->Subkey(kind) : nullptr;
    if (const std::string* v = entry ? entry->GetValue("") : nullptr) path = *v;
  });
  if (FAILED(hr)) return hr;
  if (path.empty()) return TYPE_E_LIBNOTREGISTERED;
  return LoadTypeLib(Utf8ToWide(path).c_str(), lib);
}

}  // extern "C"
