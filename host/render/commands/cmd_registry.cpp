// dravik-render register, unregister, list and info: the module's
// self-registration and what the plug-in list and the information
// interface tell a host.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/command.h"
#include "cli/output_file.h"
#include "dravik/platform/guid_text.h"
#include "dravik/platform/library.h"
#include "dravik/platform/registrar.h"
#include "dravik/platform/registry.h"
#include "dravik/platform/runtime.h"
#include "dravik/platform/typelib.h"
#include "media/plain_files.h"
#include "plugins/module_client.h"

namespace dravik::render {
namespace {

// Turns a status into text for RunServerEntry and RunList: the hex form, then a plain phrase for
// the registration failures known here. A status without a case still comes out as its hex form,
// so no code is lost.
std::string Describe(HRESULT hr) {
  // HRESULT is signed and failure codes have the top bit set, so without the cast these labels
  // would be narrowing conversions and would not compile.
  switch (static_cast<std::uint32_t>(hr)) {
    case 0x80020009u: return HexStatus(hr) + ", a registry key or value could not be written";
    case 0x80040150u: return HexStatus(hr) + ", the registry cannot be read";
    case 0x80040151u: return HexStatus(hr) + ", the registry cannot be written";
    case 0x80040154u: return HexStatus(hr) + ", class not registered";
    case 0x8002801Cu: return HexStatus(hr) + ", the type library's keys could not be written";
    case 0x80029C4Au: return HexStatus(hr) + ", the type library cannot be loaded";
    default: return HexStatus(hr);
  }
}

// Calls DllRegisterServer or DllUnregisterServer of a module.
int RunServerEntry(const std::vector<std::string>& args, const char* entry, const char* done) {
  // The shared body of register and unregister. It takes at most one module path, and the entry
  // name picks which command's usage text is shown. That name is wrapped in a std::string because
  // comparing two char pointers with == would compare addresses, not letters.
  if (args.size() > 1)
    return FailUsage(std::string(entry) == "DllRegisterServer" ? "register" : "unregister");
  // Without an argument the module this program was built with is used, so a plain register or
  // unregister acts on the same file.
  const std::string path = args.empty() ? BuiltModulePath() : args[0];
  std::string why;
  HMODULE module = platform::LoadModule(path, &why);
  if (!module) return Fail("cannot load the module " + path + ": " + why);
  using EntryFn = HRESULT(STDAPICALLTYPE*)();
  // Both entries have the same shape, no parameters and an HRESULT, so one function type serves
  // for either name. The calling convention in the type has to match the export.
  auto fn = reinterpret_cast<EntryFn>(platform::ModuleSymbol(module, entry));
  if (!fn) {
    // From here on the module is loaded, so each way out has to free it. This is the early one,
    // for a library that loads but lacks the entry.
    platform::FreeModule(module);
    return Fail(path + " has no " + entry + "; it is no in-process server");
  }
  const HRESULT hr = fn();
  // The status is a plain value and outlives the module, but fn points into the module and must
  // not be called after this line.
  platform::FreeModule(module);
  if (FAILED(hr)) {
    std::string detail = Describe(hr);
    // The status alone rarely says which key or file was at fault, so the platform's own message
    // is added. The registry's message goes first, and the registrar's is looked at when the
    // registry has none.
    if (std::string e = platform::LastRegistryError(); !e.empty()) detail += " (" + e + ")";
    else if (std::string r = platform::LastRegistrarError(); !r.empty()) detail += " (" + r + ")";
    return Fail(std::string(entry) + " of " + path + " failed: " + detail);
  }
  // Names the registry as well as the module, since the environment can move the registry and the
  // user may be writing to another one than expected.
  std::printf("%s %s in %s\n", done, path.c_str(), platform::RegistryPath().c_str());
  return 0;
}

// The entry name given here is also what RunServerEntry compares to choose the usage text, so both
// spellings have to stay the same.
int RunRegister(const Arguments& line) {
  return RunServerEntry(line.positional, "DllRegisterServer", "registered");
}

int RunUnregister(const Arguments& line) {
  return RunServerEntry(line.positional, "DllUnregisterServer", "unregistered");
}

// A type that is neither of the two known ones is shown as its GUID, so list and info still print
// something exact for it.
std::string TypeName(const GUID& type) {
  if (type == PluginTypeOneClip) return "one clip";
  if (type == PluginTypeTwoClip) return "two clips";
  return platform::GuidToString(type);
}

// What an effect says about itself, filled by ReadIdentity for both list and info. The null GUIDs
// and zeros are what remains when a call fails before it writes its results.
struct Identity {
  std::string shortName, fullName, description, company;
  GUID companyId = GUID_NULL, productId = GUID_NULL, type = GUID_NULL;
  LONG major = 0, minor = 0, build = 0;
};

// Asks for names, version and type in turn and returns the first failure. After a failure the
// later fields of id keep their defaults, so callers should use id on success alone.
HRESULT ReadIdentity(IDRPluginInfo* info, Identity* id) {
  // Started as null so that a call that fails early leaves null pointers here and not stray
  // values.
  BSTR s = nullptr, f = nullptr, d = nullptr, c = nullptr;
  HRESULT hr = info->GetPluginInfo(&s, &f, &d, &c, &id->companyId, &id->productId);
  // The strings are taken over before the status is looked at. With the check first, strings
  // filled in by a call that then failed would be left behind.
  id->shortName = TakeTaskString(s);
  id->fullName = TakeTaskString(f);
  id->description = TakeTaskString(d);
  id->company = TakeTaskString(c);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = info->GetPluginVersion(&id->major, &id->minor, &id->build))) return hr;
  return info->GetPluginType(&id->type);
}

// Prints one row for each entry of KnownEffects. The registry's subkeys serve just to tell whether
// registration has taken place; they do not supply the rows.
int RunList(const Arguments& line) {
  if (!line.positional.empty()) return FailUsage("list");
  std::vector<platform::RegistrySubkey> list;
  const HRESULT hr = platform::ReadRegistrySubkeys(
      "CLSID\\" + platform::GuidToString(CLSID_DRPluginInfo) + "\\Plugins", &list);
  const bool registered = !list.empty();
  // A failed read also leaves nothing useful in the list, so it is reported before the empty list;
  // otherwise the user would be told to register when the registry itself cannot be read.
  if (FAILED(hr)) return Fail("cannot read the registry: " + platform::LastRegistryError());
  if (!registered) {
    return Fail("no plug-ins are registered in " + platform::RegistryPath() +
                " (run 'dravik-render register')");
  }
  // The column widths repeat those of the row format in the loop below, and the first one also
  // that of the error row. Change them together.
  std::printf("%-16s %-12s %-20s %-10s %s\n", "CLASS", "SHORT NAME", "FULL NAME", "TYPE",
              "VERSION");
  int failures = 0;
  bool unlisted = false;
  for (const auto& effect : KnownEffects()) {
    // The registry's plug-in list first, then the classes the module has
    // without listing them, marked: a host that offers only the list never
    // shows those two.
    const char* mark = effect.listed ? "" : "  *";
    unlisted = unlisted || !effect.listed;
    ComPtr<IDRPluginInfo> info;
    Identity id;
    // Creates the class by its identifier, as a host does, so a known effect whose class cannot be
    // created shows up as a failed row.
    HRESULT created = CoCreateInstance(effect.clsid, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_IDRPluginInfo, info.PutVoid());
    if (FAILED(created) || FAILED(ReadIdentity(info.Get(), &id))) {
      std::printf("%-16s (cannot be created: %s)\n", effect.className.c_str(),
                  Describe(created).c_str());
      // One broken class does not end the listing: the row says so, the rest follow, and the count
      // makes the whole command fail at the end.
      ++failures;
      continue;
    }
    // The casts make the version numbers match %ld whatever type LONG is on the platform.
    std::printf("%-16s %-12s %-20s %-10s %ld.%ld.%ld%s\n", effect.className.c_str(),
                id.shortName.c_str(), id.fullName.c_str(), TypeName(id.type).c_str(),
                static_cast<long>(id.major), static_cast<long>(id.minor),
                static_cast<long>(id.build), mark);
  }
  if (unlisted)
    std::printf("\n* not in the plug-in list: the module has it, hosts that read the list\n"
                "  do not offer it; every command here takes it\n");
  return failures ? Fail("some registered plug-ins cannot be created") : 0;
}

// Checks the command line and the icon's name first, then creates the effect and prints what it
// reports. The text goes out before the icon is dealt with, so a failed icon save comes after a
// complete listing.
int RunInfo(const Arguments& line) {
  const std::vector<std::string>& args = line.positional;
  std::string iconPath;
  const bool haveIcon = line.Get("--icon", &iconPath);
  if (args.size() != 1) return FailUsage("info");
  std::string error;
  // The icon is written as a BMP whatever the name says; a name that says
  // otherwise would mislead every program that opens it.
  if (haveIcon && FileExtension(iconPath) != "bmp")
    return BadUsage("--icon writes a BMP picture: give a name ending in .bmp");
  // Settled before the effect is created, so a file that may not be replaced is refused before
  // anything is printed.
  if (haveIcon && !CheckOutput(iconPath, {}, line.Has("-y"), &error)) return Fail(error);
  ComPtr<IDRVideoEffectPlugin> effect;
  if (FAILED(CreateEffect(args[0], &effect, &error))) return Fail(error);
  ComPtr<IDRPluginInfo> info;
  HRESULT hr = effect.As(IID_IDRPluginInfo, &info);
  if (FAILED(hr)) return Fail("the effect has no information interface (" + HexStatus(hr) + ")");
  Identity id;
  if (FAILED(hr = ReadIdentity(info.Get(), &id))) {
    return Fail("the effect's information cannot be read (" + HexStatus(hr) + ")");
  }
  // These start at 0, and that is what the duration line shows for a value the effect does not
  // write.
  double duration = 0, begin = 0, end = 0;
  effect->GetDuration(&duration);
  effect->GetEffectBeginOffset(&begin);
  effect->GetEffectEndOffset(&end);

  for (const auto& known : KnownEffects()) {
    // The class is looked up by the short name the effect itself reported, not by the argument the
    // user typed. Without a match the class line is simply left out.
    if (known.shortName == id.shortName) {
      std::printf("class:        %s %s\n", known.className.c_str(),
                  platform::GuidToString(known.clsid).c_str());
      break;
    }
  }
  std::printf("short name:   %s\n", id.shortName.c_str());
  std::printf("full name:    %s\n", id.fullName.c_str());
  std::printf("description:  %s\n", id.description.c_str());
  std::printf("company:      %s\n", id.company.c_str());
  std::printf("company id:   %s\n", platform::GuidToString(id.companyId).c_str());
  std::printf("product id:   %s\n", platform::GuidToString(id.productId).c_str());
  std::printf("type:         %s %s\n", TypeName(id.type).c_str(),
              platform::GuidToString(id.type).c_str());
  std::printf("version:      %ld.%ld.%ld\n", static_cast<long>(id.major),
              static_cast<long>(id.minor), static_cast<long>(id.build));
  std::printf("duration:     %g s (begin offset %g s, end offset %g s)\n", duration, begin, end);

  ComPtr<IUnknown> icon;
  hr = info->GetPluginIcon(icon.Put());
  ComPtr<IPicture> picture;
  // The icon arrives as a plain IUnknown and must also offer IPicture, which carries the size and
  // is what gets saved.
  if (SUCCEEDED(hr) && icon) hr = icon.As(IID_IPicture, &picture);
  // Two cases meet here: a failed call, shown with its own status, and a call that succeeded
  // without giving an icon, shown as E_ICON_NOPICTURE.
  if (FAILED(hr) || !picture) {
    std::printf("icon:         none (%s)\n", HexStatus(FAILED(hr) ? hr : E_ICON_NOPICTURE).c_str());
    // A missing icon is a failure just when the user asked to save it; otherwise it is one more
    // fact in the listing.
    if (haveIcon) return Fail("the effect has no icon to save");
    return 0;
  }
  OLE_XSIZE_HIMETRIC w = 0;
  OLE_YSIZE_HIMETRIC h = 0;
  // A width of 847, for example, gives 847 * 96 / 2540 = 32.01, which is printed as 32 pixels.
  picture->get_Width(&w);
  picture->get_Height(&h);
  // The picture reports HIMETRIC units; at 96 dots per inch 2540 are 96 pixels.
  std::printf("icon:         %ld x %ld pixels\n", std::lround(w * 96.0 / 2540.0),
              std::lround(h * 96.0 / 2540.0));
  if (haveIcon) {
    // The platform writes the file whole, through a temporary of its own.
    if (FAILED(hr = platform::SavePictureToFile(picture.Get(), iconPath))) {
      return Fail("cannot save the icon to " + iconPath + " (" + HexStatus(hr) + ")");
    }
    std::printf("icon saved:   %s\n", iconPath.c_str());
  }
  return 0;
}

const Command kRegister(
    "register",
    {"register [MODULE]", "writes the module's registry entries and its type library",
     "Runs the module's own DllRegisterServer, as regsvr32 does: every class, the "
     "plug-in list and the type library go into the registry. The registry is "
     "$DRAVIK_REGISTRY, else $XDG_DATA_HOME/dravik/registry.reg, else "
     "~/.local/share/dravik/registry.reg (on Windows, the system's).",
     {
         {"MODULE", nullptr, "the module to register (default: the one this program was built "
                             "with)"},
     },
     "dravik-render register"},
    RunRegister);
const Command kUnregister(
    "unregister",
    {"unregister [MODULE]", "removes the module's registry entries and its type library",
     "Runs the module's own DllUnregisterServer, as regsvr32 /u does. The effects stay "
     "usable: without a registration this program loads the module it was built with.",
     {
         {"MODULE", nullptr, "the module to unregister (default: the one this program was "
                             "built with)"},
     },
     "dravik-render unregister"},
    RunUnregister);
// The help text states the number of effects and names the unlisted ones, while the rows come from
// KnownEffects. A change to that table needs a change here too.
const Command kList(
    "list", {"list", "the seven effects: the registry's plug-in list and the two unlisted",
     "Lists every effect with its class, short name (what the other commands take), "
     "full name, type (one clip or two) and version: first the effects of the plug-in "
     "list that registration writes, then, marked, the chroma key and the overlay, "
     "which the module has but does not list. Needs 'dravik-render register' first.",
     {},
     "dravik-render list"},
    RunList);
const Command kInfo(
    "info",
    {"info EFFECT [--icon FILE] [-y]", "everything the effect's information interface tells",
     "Shows what the effect tells a host about itself: names, description, company, "
     "identifiers, plug-in type, version, duration and offsets, and its icon's size.",
     {
         {"--icon", "FILE", "also save the icon to FILE, a .bmp (default: not saved)"},
         {"-y, --overwrite", nullptr, "replace FILE when it exists (default: refuse)"},
     },
     "dravik-render info VideoWipe --icon wipe.bmp"},
    RunInfo);

}  // namespace
}  // namespace dravik::render
