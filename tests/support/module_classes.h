// The module's nine classes in the order of its class table: the generic
// information class, the seven effects in the order of the descriptions'
// list, the generic effect class. Tests take the classes from here, so the
// table is written out once; where a test is about the names and
// identifiers themselves it holds them to fixed values
// (tests/contract/families.cpp, the plug-in list, the type library).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "descriptions/all.h"

namespace dravik::testing {

struct ModuleClass {
  std::string name;  // "VideoWipe"
  const CLSID* clsid;
  const IID* own;                     // its own dual interface; null for the generic classes
  const IID* answers;                 // the interface it is named for: its own, or the generic's
  std::string answersName;            // "IVideoWipe", "IDRPluginInfo"
  const description::Effect* effect;  // null for the generic classes
};

inline std::span<const ModuleClass> ModuleClasses() {
  static const std::vector<ModuleClass> rows = [] {
    std::vector<ModuleClass> out;
    out.push_back({"DRPluginInfo", &CLSID_DRPluginInfo, nullptr, &IID_IDRPluginInfo,
                   "IDRPluginInfo", nullptr});
    for (const description::Effect* e : description::kEffects)
      out.push_back({e->className, e->clsid, e->own, e->own, std::string("I") + e->className, e});
    out.push_back({"DRVideoEffectPlugin", &CLSID_DRVideoEffectPlugin, nullptr,
                   &IID_IDRVideoEffectPlugin, "IDRVideoEffectPlugin", nullptr});
    return out;
  }();
  return rows;
}

// The seven effects' rows.
inline std::span<const ModuleClass> ModuleEffects() { return ModuleClasses().subspan(1, 7); }

}  // namespace dravik::testing
