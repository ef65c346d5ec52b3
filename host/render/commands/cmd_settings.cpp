// dravik-render settings: what an effect holds, read from its properties
// dialog, after the --set values have been filled in.
#include <cstdio>

#include "cli/command.h"
#include "plugins/module_client.h"
#include "plugins/settings.h"

namespace dravik::render {
namespace {

// Works on two instances of the same effect: one takes the --set values and is read back, the
// other is left untouched and supplies the defaults. Every step that returns an error comes before
// the first printf, so such a failure leaves standard output empty for a script reading it.
int RunSettings(const Arguments& line) {
  const std::vector<std::string>& args = line.positional;
  SettingList settings;
  std::string error;
  // Parsed before the positional count is checked, so a malformed --set is reported ahead of a
  // missing EFFECT.
  if (!ParseSettings(line.All("--set"), &settings, &error)) return BadUsage(error);
  if (args.size() != 1) return FailUsage("settings");
  ComPtr<IDRVideoEffectPlugin> effect, fresh;
  if (FAILED(CreateEffect(args[0], &effect, &error))) return Fail(error);
  // Must come before the description below, which then shows what the effect holds rather than the
  // text given.
  if (!settings.empty() && !ApplySettings(effect.Get(), settings, &error)) return Fail(error);
  std::vector<SettingDescription> now, defaults;
  if (!DescribeSettings(effect.Get(), &now, &error)) return Fail(error);
  // The defaults are what a new effect's dialog shows.
  if (FAILED(CreateEffect(args[0], &fresh, &error)) || !DescribeSettings(fresh.Get(), &defaults, &error))
    return Fail(error);
  if (now.empty()) std::printf("(%s has no settings)\n", args[0].c_str());
  std::string out;
  for (std::size_t i = 0; i < now.size(); ++i) {
    const SettingDescription& s = now[i];
    // NAME=VALUE alone on its line, for scripts; what it takes below it.
    out += s.name + "=" + s.value + "\n";
    // Defaults are paired by position, not by name, so both instances must list their settings in
    // the same order; a position the fresh one lacks shows "?".
    const std::string about =
        s.about + "; default " + (i < defaults.size() ? defaults[i].value : std::string("?"));
    out += "    " + Wrap(about, 79, 4, 4) + "\n";
    if (!s.text.empty()) out += "    " + Wrap(s.text, 79, 4, 4) + "\n";
    for (std::size_t k = 0; k < s.choices.size(); ++k) {
      char code[16];
      // The printed number is the index plus firstCode: with firstCode 1, the choice at k = 0
      // shows as 1, right-aligned in six columns.
      std::snprintf(code, sizeof code, "%6d  ", static_cast<int>(k) + s.firstCode);
      out += code + s.choices[k] + "\n";
    }
  }
  std::fputs(out.c_str(), stdout);
  return 0;
}

const Command kSettings(
    "settings",
    {"settings EFFECT [--set NAME=VALUE ...]",
     "every setting of an effect: what it takes, its default and its value",
     "Lists every setting of EFFECT: its value now as NAME=VALUE (after the --set "
     "values, typed into the effect's own properties dialog as a person would), then "
     "what it takes (its choices or its range) and its default. The same --set values "
     "go to render and frame.",
     {
         {"--set", "NAME=VALUE", "a setting to fill in first, as often as needed (a later one "
                                 "of a name wins)", OptionUse::Repeated},
     },
     "dravik-render settings VideoWipe --set pattern=\"Circle From Center\""},
    RunSettings);

}  // namespace
}  // namespace dravik::render
