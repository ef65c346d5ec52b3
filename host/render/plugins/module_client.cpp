// Reaching the effects as a host does: component creation through the
// registry first; the module this program was built with, loaded directly,
// when a class is not registered.
#include "plugins/module_client.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "descriptions/all.h"
#include "dravik/platform/guid_text.h"
#include "dravik/platform/library.h"
#include "dravik/platform/registry.h"
#include "dravik/platform/runtime.h"
#include "dravik/platform/typelib.h"
#include "placement/decimal.h"
#include "usage/suggest.h"
#include "usage/usage_error.h"

#ifndef DRAVIK_BUILT_MODULE
#define DRAVIK_BUILT_MODULE "dravik.so"
#endif

namespace dravik::render {
namespace {

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

// The built module, loaded once and kept: effect objects made from it may
// live until the program ends.
HRESULT BuiltModuleClassObject(REFCLSID clsid, IClassFactory** factory, std::string* error) {
  // Declared before getClassObject because that initializer writes it. Both are set up once, so a
  // failed load is remembered too: later calls return the same text without trying again.
  static std::string loadError;
  static GetClassObjectFn getClassObject = [] {
    const std::string path = BuiltModulePath();
    std::string why;
    HMODULE module = platform::LoadModule(path, &why);
    if (!module) {
      loadError = "cannot load the module " + path + ": " + why;
      return GetClassObjectFn{nullptr};
    }
    auto fn = reinterpret_cast<GetClassObjectFn>(platform::ModuleSymbol(module, "DllGetClassObject"));
    if (!fn) loadError = path + " has no DllGetClassObject";
    return fn;
  }();
  if (!getClassObject) {
    if (error) *error = loadError;
    return CO_E_DLLNOTFOUND;
  }
  const HRESULT hr = getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(factory));
  if (FAILED(hr) && error) *error = "the module has no class " + platform::GuidToString(clsid) + " (" + HexStatus(hr) + ")";
  return hr;
}

// Tries the registered class first, then the class factory of the built module. `error` may be
// null, as when KnownEffects only collects names.
HRESULT CreateByClsid(REFCLSID clsid, REFIID iid, void** out, std::string* error) {
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, out);
  if (SUCCEEDED(hr)) return hr;
  // Only an unregistered class falls through to the built module. Any other failure is returned,
  // so a broken registration shows up instead of being hidden by the built copy.
  if (hr != REGDB_E_CLASSNOTREG) {
    if (error) {
      *error = "cannot create the registered class " + platform::GuidToString(clsid) + " (" +
               HexStatus(hr) +
               (hr == CO_E_DLLNOTFOUND || hr == CO_E_ERRORINDLL
                    ? ", the registered module cannot be loaded; run 'dravik-render register' again"
                    : "") +
               ")";
    }
    return hr;
  }
  ComPtr<IClassFactory> factory;
  hr = BuiltModuleClassObject(clsid, factory.Put(), error);
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(nullptr, iid, out);
  if (FAILED(hr) && error) {
    *error = "cannot create class " + platform::GuidToString(clsid) + " (" + HexStatus(hr) + ")";
  }
  return hr;
}

// A class before it is asked for its names; `listed` is false only for those KnownEffects adds
// from the descriptions marked as not listed.
struct Listed {
  std::string className;
  CLSID clsid;
  bool listed = true;
};

// The plug-in list of the registry (empty when the module is not registered).
std::vector<Listed> RegisteredPlugins() {
  std::vector<Listed> rows;
  std::vector<platform::RegistrySubkey> list;
  platform::ReadRegistrySubkeys("CLSID\\" + platform::GuidToString(CLSID_DRPluginInfo) + "\\Plugins", &list);
  for (const auto& entry : list) {
    Listed row{entry.name, GUID_NULL};
    // The subkey's name is the class name and its default value the CLSID; a row whose value does
    // not parse as a GUID is dropped.
    if (platform::GuidFromString(entry.defaultValue, &row.clsid)) rows.push_back(row);
  }
  return rows;
}

}  // namespace

// Collects the classes, then creates each one to read its names. A class that cannot be created
// stays in the result with empty names, which CreateEffect relies on to tell an unreachable module
// from a mistyped name.
std::vector<EffectDescriptor> KnownEffects() {
  std::vector<Listed> classes = RegisteredPlugins();
  // Unregistered, the built module's classes as its registration would
  // list them.
  if (classes.empty()) {
    for (const description::Effect* e : description::kEffects)
      if (e->listed) classes.push_back({e->className, *e->clsid});
  }
  // The module has the others without listing them.
  for (const description::Effect* e : description::kEffects) {
    if (e->listed) continue;
    bool present = false;
    // Compared by CLSID, not by name, so a class the registry already gave is not added a second
    // time.
    for (const auto& c : classes) present = present || c.clsid == *e->clsid;
    if (!present) classes.push_back({e->className, *e->clsid, false});
  }
  std::vector<EffectDescriptor> effects;
  for (const auto& c : classes) {
    EffectDescriptor d{c.className, "", "", c.clsid, c.listed};
    ComPtr<IDRPluginInfo> info;
    if (SUCCEEDED(CreateByClsid(c.clsid, IID_IDRPluginInfo, info.PutVoid(), nullptr))) {
      BSTR shortName = nullptr, fullName = nullptr;
      if (SUCCEEDED(info->GetPluginInfo(&shortName, &fullName, nullptr, nullptr, nullptr, nullptr))) {
        // TakeTaskString frees the strings that GetPluginInfo handed over.
        d.shortName = TakeTaskString(shortName);
        d.fullName = TakeTaskString(fullName);
      }
    }
    effects.push_back(std::move(d));
  }
  return effects;
}

// Creates the first effect whose class name or short name matches, ignoring case. An unknown name
// throws UsageError when `error` is given and returns E_INVALIDARG when it is null.
HRESULT CreateEffect(const std::string& name, ComPtr<IDRVideoEffectPlugin>* out,
                     std::string* error) {
  const auto effects = KnownEffects();
  for (const auto& e : effects) {
    // The check for an empty short name matters: without it an empty `name` would match the first
    // effect that could not tell its names.
    if (!SameName(name, e.className) && !(!e.shortName.empty() && SameName(name, e.shortName))) {
      continue;
    }
    std::string why;
    const HRESULT hr = CreateByClsid(e.clsid, IID_IDRVideoEffectPlugin, out->PutVoid(), &why);
    if (FAILED(hr) && error) *error = e.className + ": " + why;
    return hr;
  }
  if (error) {
    bool reachable = false;
    for (const auto& e : effects) reachable = reachable || !e.shortName.empty();
    // No short name at all suggests that no class could be created, so the first one is tried
    // again for its reason. If that works, the name is reported as unknown after all.
    if (!reachable && !effects.empty()) {
      // Nothing could be created: the reason matters more than the name.
      ComPtr<IDRVideoEffectPlugin> probe;
      std::string why;
      const HRESULT hr = CreateByClsid(effects[0].clsid, IID_IDRVideoEffectPlugin, probe.PutVoid(), &why);
      if (FAILED(hr)) {
        *error = "cannot reach the effects: " + why;
        return hr;
      }
    }
    std::string known;
    std::vector<std::string> names;
    for (const auto& e : effects) {
      if (!known.empty()) known += ", ";
      known += e.shortName.empty() ? e.className : e.shortName;
      // The guess may match either name, while the list of known effects shows one name for each.
      if (!e.shortName.empty()) names.push_back(e.shortName);
      names.push_back(e.className);
    }
    const std::string guess = DidYouMean(name, names);
    // A name the user typed wrong: a usage error.
    throw UsageError("unknown effect '" + Shortened(name) + "'" +
                     (guess.empty() ? " (known: " + known + ")" : guess));
  }
  return E_INVALIDARG;
}

std::string BuiltModulePath() {
  // A variable that is set but empty counts as unset.
  if (const char* path = std::getenv("DRAVIK_MODULE"); path && *path) return path;
  return DRAVIK_BUILT_MODULE;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for negative values other than EOF, so bytes above 127 must go through
    // unsigned char.
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (std::tolower(x) != std::tolower(y)) return false;
  }
  return true;
}

// Takes ownership of `s`: the pointer must not be used afterwards. Null gives an empty string.
std::string TakeTaskString(BSTR s) {
  if (!s) return {};
  std::string text = platform::WideToUtf8(s);
  CoTaskMemFree(s);
  return text;
}

}  // namespace dravik::render
