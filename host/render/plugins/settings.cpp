// Settings go in and come out through the effect's own properties dialog,
// driven as a person would drive it: the host installs the platform's
// dialog automation, calls DoPluginProperties and fills in the dialog.
#include "plugins/settings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <span>

#include "descriptions/all.h"
#include "dravik/platform/com_ptr.h"
#include "dravik/platform/dialog.h"
#include "dravik/platform/decimal_text.h"
#include "dravik/platform/dialog_automation.h"
#include "dravik/resources/ids.h"
#include "placement/decimal.h"
#include "plugins/module_client.h"
#include "usage/suggest.h"
#include "usage/usage_error.h"

namespace dravik::render {

namespace {

using platform::DialogAutomation;
using description::Setting;
using description::Type;

// Controls of the three dialogs that the host works itself.
constexpr int kFadeDuration = IDC_FADE_DURATION, kFadeChange = IDC_FADE_CHANGE;
constexpr int kWipeList = IDC_WIPE_TYPE, kWipeDuration = IDC_WIPE_DURATION;
constexpr int kMarkSecond = IDC_WATERMARK_SECOND_IS_PRIMARY,
              kMarkCustomize = IDC_WATERMARK_CUSTOMIZE, kMarkList = IDC_WATERMARK_EFFECT;

// The settings are the effect's description's; a setting's range is the
// one the dialog holds it to when OK is pressed (it clamps a value
// outside, with a message box). Defaults are not taken from it: a fresh
// effect's dialog tells them.

// What a setting takes, as the error messages say it.
std::string Takes(const Setting& s) {
  switch (s.type) {
    case Type::Seconds: return "seconds";
    case Type::Number: return s.unit ? std::string("a number of ") + s.unit : "a number";
    case Type::Integer: return "a whole number";
    case Type::Flag: return "0 or 1";
    case Type::Colour: return "#RRGGBB";
    case Type::Entry:
    case Type::File: return s.takes ? s.takes : "a name";
  }
  return "a value";
}

std::string ShortName(IDRVideoEffectPlugin* effect) {
  ComPtr<IDRPluginInfo> info;
  if (FAILED(effect->QueryInterface(IID_IDRPluginInfo, info.PutVoid()))) return {};
  BSTR name = nullptr;
  if (FAILED(info->GetPluginInfo(&name, nullptr, nullptr, nullptr, nullptr, nullptr)) || !name)
    return {};
  return TakeTaskString(name);
}

// The description of the effect of that short name; null for one this
// host does not know.
const description::Effect* DescribedBy(const std::string& shortName) {
  for (const description::Effect* e : description::kEffects)
    if (shortName == e->shortName) return e;
  return nullptr;
}

std::span<const Setting> SettingsOf(const description::Effect* effect) {
  return effect ? effect->settings : std::span<const Setting>{};
}

std::string Names(const description::Effect* kind) {
  std::string out;
  for (const auto& s : SettingsOf(kind)) {
    if (!out.empty()) out += ", ";
    out += s.name;
  }
  return out;
}

// A whole decimal number, read as every number the host takes is.
bool ParseDouble(const std::string& text, double* value) {
  return ReadNumber(text, -DBL_MAX, DBL_MAX, value) == NumberRead::Ok;
}

bool ParseInteger(const std::string& text, long long min, long long max, long long* value) {
  if (text.empty()) return false;
  std::size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return false;
  for (std::size_t k = i; k < text.size(); ++k)
    if (!std::isdigit(static_cast<unsigned char>(text[k]))) return false;
  if (text.size() - i > 12) return false;
  const long long v = std::stoll(text);
  if (v < min || v > max) return false;
  *value = v;
  return true;
}

bool ParseColour(const std::string& text, COLORREF* colour) {
  if (text.size() != 7 || text[0] != '#') return false;
  for (std::size_t i = 1; i < 7; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  const unsigned long rgb = std::strtoul(text.c_str() + 1, nullptr, 16);
  // #RRGGBB to 0x00BBGGRR.
  *colour = static_cast<COLORREF>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
  return true;
}

std::string FormatColour(COLORREF c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", static_cast<unsigned>(c & 0xFF),
                static_cast<unsigned>((c >> 8) & 0xFF), static_cast<unsigned>((c >> 16) & 0xFF));
  return text;
}

// One setting checked against what its field can take.
struct Planned {
  const Setting* info;
  std::string value;
  COLORREF colour = 0;
  long long number = 0;  // integers, flags, list codes (-1: by name)
};

// A setting's name as typed: its one spelling or the spelling it had
// before (which stored scripts may use), in any case.
bool NamedAs(const Setting& s, std::string_view typed) {
  return SameName(s.name, typed) || (s.formerName && SameName(s.formerName, typed));
}

bool Plan(const description::Effect* kind, const SettingList& settings, std::vector<Planned>* plan,
          std::string* error, const std::string& effectName) {
  for (const auto& [name, value] : settings) {
    const Setting* info = nullptr;
    for (const auto& s : SettingsOf(kind))
      if (NamedAs(s, name)) info = &s;
    if (!info) {
      if (kind == nullptr || kind->settings.empty())
        throw UsageError(effectName + " has no settings");
      std::vector<std::string> names;
      for (const auto& s : SettingsOf(kind)) names.push_back(s.name);
      const std::string guess = DidYouMean(name, names);
      throw UsageError("unknown setting '" + Shortened(name) + "' for " + effectName +
                       (guess.empty() ? " (known: " + Names(kind) + ")" : guess));
    }
    Planned p{info, value};
    bool ok = true;
    double d = 0;
    switch (info->type) {
      case Type::Seconds:
        // The field is read into a single-precision number.
        ok = ParseDouble(value, &d) && std::isfinite(static_cast<float>(d)) &&
             std::fabs(d) <= FLT_MAX;
        break;
      case Type::Number:
        ok = ParseDouble(value, &d);
        break;
      case Type::Integer:
        ok = ParseInteger(value, INT32_MIN, INT32_MAX, &p.number);
        break;
      case Type::Flag:
        ok = value == "0" || value == "1";
        p.number = value == "1";
        break;
      case Type::Colour:
        ok = ParseColour(value, &p.colour);
        break;
      case Type::File:
        ok = !value.empty();
        break;
      case Type::Entry: {
        const long long bottom = info->firstCode,
                        top = info->firstCode + static_cast<long long>(info->entries.size()) - 1;
        long long n = 0;
        if (ParseInteger(value, LLONG_MIN / 2, LLONG_MAX / 2, &n)) {
          ok = n >= bottom && n <= top;
          p.number = n - info->firstCode;  // list index
        } else {
          ok = !value.empty();
          p.number = -1;  // found by name in the dialog's list
        }
        break;
      }
    }
    if (!ok)
      throw UsageError("setting " + std::string(info->name) + " takes " + Takes(*info) + ", not '" +
                       Shortened(value) + "'");
    // A later value of the same name replaces an earlier one.
    std::erase_if(*plan, [&](const Planned& q) { return q.info == info; });
    plan->push_back(std::move(p));
  }
  return true;
}

const Planned* Find(const std::vector<Planned>& plan, const char* name) {
  for (const auto& p : plan)
    if (std::string_view(p.info->name) == name) return &p;
  return nullptr;
}

// Set when a list had no entry of the typed name: a usage error, thrown
// once the dialog is closed (never through the dialog's own calls).
thread_local bool t_mistyped = false;

// An entry as a user may spell it: the wipe dialog's "Ventian" blinds are
// Venetian ones.
std::string Respelled(std::string entry) {
  if (const std::size_t at = entry.find("Ventian"); at != std::string::npos)
    entry.replace(at, 7, "Venetian");
  return entry;
}

// Picks a list entry by its index, or by its text (any case, or respelled).
bool ChooseEntry(DialogAutomation& d, int list, const Planned& p, std::string* error) {
  int index = static_cast<int>(p.number);
  if (index < 0) {
    const auto entries = d.Entries(list);
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (SameName(entries[i], p.value) || SameName(Respelled(entries[i]), p.value))
        index = static_cast<int>(i);
    if (index < 0) {
      std::string known;
      for (const auto& e : entries) known += (known.empty() ? "" : ", ") + e;
      const std::string guess = DidYouMean(p.value, entries);
      *error = "setting " + std::string(p.info->name) + ": no entry '" + Shortened(p.value) + "'" +
               (guess.empty() ? " (entries: " + known + ")" : guess);
      t_mistyped = true;
      return false;
    }
  }
  if (!d.Choose(list, index)) {
    *error = "setting " + std::string(p.info->name) + ": the list would not take entry " + std::to_string(index);
    return false;
  }
  return true;
}

bool Do(bool done, const Planned& p, std::string* error) {
  if (!done) *error = "setting " + std::string(p.info->name) + ": the dialog would not take '" + Shortened(p.value) + "'";
  return done;
}

bool FillFade(DialogAutomation& d, const std::vector<Planned>& plan, std::string* error) {
  // The colour first: choosing one puts the stored duration back into the
  // duration field.
  if (const Planned* colour = Find(plan, "color")) {
    const COLORREF chosen = colour->colour;
    bool offered = false;
    auto previous = platform::SetColorDialogAutomation([&](platform::ColorDialogAutomation& c) {
      offered = true;
      c.Choose(chosen);
    });
    const bool clicked = d.Click(kFadeChange);
    platform::SetColorDialogAutomation(std::move(previous));
    if (!Do(clicked && offered, *colour, error)) return false;
  }
  if (const Planned* duration = Find(plan, "duration"))
    if (!Do(d.Type(kFadeDuration, duration->value), *duration, error)) return false;
  return true;
}

bool FillWipe(DialogAutomation& d, const std::vector<Planned>& plan, std::string* error) {
  if (const Planned* type = Find(plan, "pattern"))
    if (!ChooseEntry(d, kWipeList, *type, error)) return false;
  if (const Planned* duration = Find(plan, "duration"))
    if (!Do(d.Type(kWipeDuration, duration->value), *duration, error)) return false;
  return true;
}

bool FillWatermark(DialogAutomation& d, const std::vector<Planned>& plan, std::string* error) {
  if (const Planned* preset = Find(plan, "preset"))
    if (!ChooseEntry(d, kMarkList, *preset, error)) return false;
  const Planned* customize = Find(plan, "customize");
  bool fields = false;
  for (const auto& p : plan)
    fields = fields || p.info->type == Type::Number || p.info->type == Type::Integer ||
             p.info->control == kMarkSecond;
  const bool wasExpanded = d.Check(kMarkCustomize) != 0;
  // The fields can be reached only in the expanded dialog.
  if (fields && !wasExpanded && !d.Click(kMarkCustomize)) {
    *error = "the watermark dialog would not expand";
    return false;
  }
  for (const auto& p : plan) {
    if (p.info->type == Type::Number || p.info->type == Type::Integer) {
      if (!Do(d.Type(p.info->control, p.value), p, error)) return false;
    } else if (p.info->control == kMarkSecond) {
      if (d.Check(kMarkSecond) != p.number && !Do(d.Click(kMarkSecond), p, error)) return false;
    }
  }
  // Leave the box as asked, or as it was before the host expanded it.
  const bool wantExpanded = customize ? customize->number != 0 : wasExpanded;
  if ((d.Check(kMarkCustomize) != 0) != wantExpanded) {
    if (!d.Click(kMarkCustomize)) {
      *error = "setting customize: the check box would not change";
      return false;
    }
  }
  return true;
}

// Characters a field's text is read from when OK is pressed (the
// description's, the dialog's buffer); the rest is never seen.
std::size_t FieldWidth(const Setting& s) { return s.readLength; }

// 'text', shortened for a message.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  out += Shortened(text);
  out += '\'';
  return out;
}

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// What the dialog will clamp when OK is pressed, in the order it checks
// the fields (a bound that is another field's value after that field), one
// line for each of its messages: which setting, its range, what to type.
std::vector<std::string> ClampNotes(DialogAutomation& d, const description::Effect* kind,
                                    const std::vector<Planned>& plan) {
  std::vector<std::string> notes;
  std::vector<std::pair<const Setting*, double>> held;  // value after OK
  description::ForEachRange(SettingsOf(kind), [&](const Setting& s, const Setting* boundBy) {
    double max = s.max;
    if (boundBy) {
      const auto bound = std::find_if(held.begin(), held.end(),
                                      [&](const auto& h) { return h.first == boundBy; });
      if (bound == held.end()) return;
      max = bound->second;
    }
    double v = 0;
    const bool number = platform::ReadDecimal(d.Text(s.control), &v);
    const double stored = !number || !(v >= s.min) ? s.min : v > max ? max : v;
    held.emplace_back(&s, stored);
    if (number && stored == v) return;
    const bool typed = Find(plan, s.name) != nullptr;
    const std::string range = Number(s.min) + " to " + Number(max) +
                              (s.maxSetting ? std::string(" (") + s.maxSetting + ")" : "");
    const std::string was = number ? Number(v) : Quoted(d.Text(s.control));
    if (!typed && boundBy) {
      // Not typed: it moved because the setting that bounds it was, and
      // the line says so from that setting's side.
      notes.push_back("setting " + std::string(boundBy->name) + " " + Number(max) + " is below " +
                      s.name + " (" + was + ", not typed), so the dialog stored " + s.name + "=" +
                      Number(stored) + "; type --set " + s.name + "=VALUE with VALUE from " +
                      Number(s.min) + " to " + Number(max) + " for another");
      return;
    }
    notes.push_back("setting " + std::string(s.name) + ": " + was + " is outside its range " + range +
                    ", so the dialog stored " + Number(stored) + "; type --set " + s.name +
                    "=VALUE with VALUE from " + Number(s.min) + " to " + Number(max));
  });
  return notes;
}

// The values the dialog will read only in part, one line each, as a
// clamped value is reported: what was typed, what the field read, what to
// type instead.
std::vector<std::string> CutNotes(const std::vector<Planned>& plan) {
  std::vector<std::string> notes;
  for (const auto& p : plan) {
    const std::size_t width = FieldWidth(*p.info);
    if (width == 0 || p.value.size() <= width) continue;
    const std::string read = p.value.substr(0, width);
    float v = 0;
    const bool number = platform::ReadDecimal(read, &v) && std::isfinite(v);
    std::string note = "setting ";
    note += p.info->name;
    note += ": " + Quoted(p.value) + " is longer than the " + std::to_string(width);
    note += " characters its field takes, so the dialog read " + Quoted(read) + " and stored ";
    note += number ? Number(v) : std::string("the value before");
    note += "; type --set ";
    note += p.info->name;
    note += "=VALUE in at most " + std::to_string(width) + " characters";
    notes.push_back(std::move(note));
  }
  return notes;
}

// Runs the effect's properties with `act` standing in for the user; every
// message box is printed on standard error, each followed by the next of
// `boxNotes` (the host's own words on it) when there is one.
bool RunDialog(IDRVideoEffectPlugin* effect, const description::Effect* kind,
               const std::function<bool(DialogAutomation&)>& act, std::string* error,
               std::vector<std::string>* boxNotes = nullptr) {
  ComPtr<IDRPluginInfo> info;
  if (FAILED(effect->QueryInterface(IID_IDRPluginInfo, info.PutVoid()))) {
    *error = "the effect has no information interface";
    return false;
  }
  bool opened = false;
  bool ok = true;
  auto previousDialog = platform::SetDialogAutomation([&](DialogAutomation& d) {
    if (opened || d.TemplateId() != kind->dialog) {
      d.PressEscape();  // not the dialog the host asked for
      return;
    }
    opened = true;
    ok = act(d);
    if (!d.Ended()) d.PressEscape();
  });
  std::size_t boxes = 0;
  // A message box the host can say in its own words (which setting, what
  // was stored, what to type) is said so; another in the dialog's words.
  auto previousBox = platform::SetMessageBoxAutomation([&](platform::MessageBoxAutomation& m) {
    if (boxNotes && boxes < boxNotes->size()) {
      std::fprintf(stderr, "dravik-render: %s\n", (*boxNotes)[boxes].c_str());
    } else {
      std::fprintf(stderr, "dravik-render: the dialog says: %s\n", m.Text().c_str());
    }
    ++boxes;
  });
  {
    // The module's dialogs reach these handlers also where it carries its
    // own copy of the dialog layer.
    platform::ModuleDialogAutomation moduleDialogs;
    info->DoPluginProperties();
  }
  platform::SetDialogAutomation(std::move(previousDialog));
  platform::SetMessageBoxAutomation(std::move(previousBox));
  if (ok && !opened) {
    *error = "the effect's properties dialog did not open";
    return false;
  }
  return ok;
}

}  // namespace

bool ParseSettings(const std::vector<std::string>& items, SettingList* settings,
                   std::string* error) {
  for (const std::string& item : items) {
    const std::size_t eq = item.find('=');
    if (eq == std::string::npos || eq == 0) {
      *error = "--set takes NAME=VALUE, not '" + Shortened(item) + "'";
      return false;
    }
    settings->emplace_back(item.substr(0, eq), item.substr(eq + 1));
  }
  return true;
}

std::string DurationSetting(IDRVideoEffectPlugin* effect) {
  const description::Effect* described = DescribedBy(ShortName(effect));
  const Setting* span = described ? described->SpanSetting() : nullptr;
  return span ? span->name : "";
}

bool ApplySettings(IDRVideoEffectPlugin* effect, const SettingList& settings, std::string* error) {
  if (!effect) {
    *error = "no effect";
    return false;
  }
  const std::string name = ShortName(effect);
  const description::Effect* kind = DescribedBy(name);
  std::vector<Planned> plan;
  if (!Plan(kind, settings, &plan, error, name.empty() ? "the effect" : name)) return false;
  if (plan.empty()) return true;
  std::string failure;
  std::vector<std::string> notes;
  t_mistyped = false;
  const bool ran = RunDialog(
      effect, kind,
      [&](DialogAutomation& d) {
        bool filled = false;
        if (kind->dialog == IDD_FADE) filled = FillFade(d, plan, &failure);
        if (kind->dialog == IDD_WIPE) filled = FillWipe(d, plan, &failure);
        if (kind->dialog == IDD_WATERMARK) filled = FillWatermark(d, plan, &failure);
        // Nothing reaches the effect unless every value went in.
        if (!filled) return false;
        notes = ClampNotes(d, kind, plan);
        if (!d.Click(IDOK) || d.Result() != IDOK) {
          failure = "the dialog did not accept OK";
          return false;
        }
        return true;
      },
      error, &notes);
  if (!ran && !failure.empty()) *error = failure;
  if (!ran && t_mistyped) throw UsageError(*error);
  if (ran)
    for (const std::string& note : CutNotes(plan)) std::fprintf(stderr, "dravik-render: %s\n", note.c_str());
  return ran;
}

bool DescribeSettings(IDRVideoEffectPlugin* effect, std::vector<SettingDescription>* settings,
                      std::string* error) {
  if (!effect) {
    *error = "no effect";
    return false;
  }
  const description::Effect* kind = DescribedBy(ShortName(effect));
  settings->clear();
  if (!kind || kind->settings.empty()) return true;
  return RunDialog(
      effect, kind,
      [&](DialogAutomation& d) {
        for (const auto& s : SettingsOf(kind)) {
          SettingDescription out{s.name, {}, s.about, {}, s.firstCode, s.text ? s.text : ""};
          switch (s.type) {
            case Type::Colour: {
              COLORREF c = 0;
              // The swatch shows the colour; its middle if a frame shows.
              if (!d.SurfaceColour(s.control, &c)) {
                const RECT r = d.WindowRect(s.control);
                c = d.Pixel(s.control, (r.right - r.left) / 2, (r.bottom - r.top) / 2);
              }
              out.value = FormatColour(c);
              break;
            }
            case Type::Flag:
              out.value = d.Check(s.control) ? '1' : '0';
              break;
            case Type::Entry: {
              const int index = d.Selection(s.control);
              out.choices = d.Entries(s.control);
              out.value = index >= 0 && index < static_cast<int>(out.choices.size())
                              ? out.choices[index]
                              : "(none)";
              break;
            }
            default:
              out.value = d.Text(s.control);
          }
          settings->push_back(std::move(out));
        }
        d.PressEscape();
        return true;
      },
      error);
}

bool ReadSettings(IDRVideoEffectPlugin* effect, SettingList* settings, std::string* error) {
  std::vector<SettingDescription> described;
  if (!DescribeSettings(effect, &described, error)) return false;
  settings->clear();
  for (auto& d : described) settings->emplace_back(std::move(d.name), std::move(d.value));
  return true;
}

}  // namespace dravik::render
