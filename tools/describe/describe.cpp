// dravik-describe: every effect's description as the build's generators
// read it.
//
//   dravik-describe json            the descriptions, and each editor
//                                   service with its parameters resolved
//   dravik-describe mlt-yaml DIR    the MLT metadata, one YAML file a service
//
// Texts are written quoted, so that no character of theirs (a '#', a ': ')
// can end or change them.
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "descriptions/all.h"

namespace {

using namespace dravik::description;

std::string Number(double v) {
  char text[32];
  const auto r = std::to_chars(text, text + sizeof text, v);
  // to_chars writes no terminator, so the end of the text comes from r.ptr.
  return std::string(text, r.ptr);
}

// Formats the braced registry form. Its 38 characters and the terminator fit in the 40 of text.
std::string Guid(const GUID& g) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

// A double-quoted string, valid in JSON and in YAML alike.
std::string Quote(const char* s) {
  std::string out = "\"";
  // Only the quote and the backslash are escaped: a"b goes out as "a\"b". A line break or other
  // control character passes through as it is, so texts have to be single lines. s must not be
  // null, which is why callers test optional fields before they quote them.
  for (const char* p = s; *p; ++p) {
    if (*p == '"' || *p == '\\') out += '\\';
    out += *p;
  }
  return out + "\"";
}

// The words returned here are part of the JSON that the generators read, so renaming one changes
// that format. With no default label, a compiler that checks enum switches can point out a Type
// added without a word.
const char* TypeName(Type t) {
  switch (t) {
    case Type::Seconds:
      return "seconds";
    case Type::Number:
      return "number";
    case Type::Integer:
      return "integer";
    case Type::Flag:
      return "flag";
    case Type::Colour:
      return "colour";
    case Type::Entry:
      return "entry";
    case Type::File:
      return "file";
  }
  return "?";
}

const char* OffsetName(Offset o) {
  switch (o) {
    case Offset::MinusDuration:
      return "minus-duration";
    case Offset::Zero:
      return "zero";
    case Offset::Unwritten:
      return "unwritten";
  }
  return "?";
}

// The table is indexed by the enumerator's value, so its order must follow the declaration of
// Slot. Reordering either one alone would mislabel the buffers without any error.
const char* SlotName(Slot s) {
  static const char* const kNames[] = {"videoA", "videoB",   "audioA",
                                       "audioB", "outVideo", "outAudio"};
  return kNames[static_cast<int>(s)];
}

// A parameter as one editor service offers it: its title, default and
// range for that service.
struct Parameter {
  // Borrowed from the effect's settings or the service's resource, so a Parameter must not outlive
  // the descriptions.
  const Setting* setting;
  std::string title;
  std::string defaultText;  // empty: none
  bool ranged = false;
  // Meaningful only while ranged is true.
  double min = 0, max = 0;
};

// Resolves a service's parameters for both output formats, so that the JSON and the YAML agree on
// titles, defaults and ranges. The order is the resource first, if there is one, then the effect's
// settings in their declared order.
std::vector<Parameter> ParametersOf(const Effect& effect, const Service& service) {
  std::vector<Parameter> out;
  auto add = [&](const Setting& s) {
    // A filter shows filterTitle where the setting has one; a transition keeps the plain title.
    Parameter p{
        &s, service.kind == ServiceKind::Filter && s.filterTitle ? s.filterTitle : s.title, {}};
    // A value loaded from the service's preset wins over the fixed default text. That needs a
    // loader on the setting, a preset table on the effect and a preset number of 0 or more; if one
    // of them is absent, defaultText is used, and failing that the default stays empty.
    if (s.load && effect.preset && service.preset >= 0) {
      p.defaultText = Number(s.load(effect.preset(service.preset)));
    } else if (s.defaultText) {
      p.defaultText = s.defaultText;
    }
    // The setting's own range goes before the panel's. Equal panel ends mean no panel range: an
    // unranged setting with panel ends 0 and 10 is offered as 0 to 10, and one with 0 and 0 gets
    // no limits.
    p.ranged = s.ranged || s.panelMin != s.panelMax;
    p.min = s.ranged ? s.min : s.panelMin;
    p.max = s.ranged ? s.max : s.panelMax;
    out.push_back(std::move(p));
  };
  // The resource is added without looking at its editors flag, which only filters the settings
  // below.
  if (service.resource) add(*service.resource);
  for (const Setting& s : effect.settings)
    if (s.editors) add(s);
  return out;
}

// Writes the setting as declared, before any service resolves it, so the own range and the panel
// range stay apart here. Optional keys are left out rather than written as null, and readers must
// accept their absence.
void SettingJson(std::ostream& o, const Setting& s, const char* indent) {
  o << indent << "{\"name\": " << Quote(s.name);
  if (s.formerName) o << ", \"former_name\": " << Quote(s.formerName);
  o << ", \"type\": \"" << TypeName(s.type) << "\", \"control\": " << s.control
    << ", \"title\": " << Quote(s.title) << ", \"about\": " << Quote(s.about)
    << ", \"text\": " << Quote(s.text);
  if (s.ranged) o << ", \"min\": " << Number(s.min) << ", \"max\": " << Number(s.max);
  if (s.maxSetting) o << ", \"max_setting\": " << Quote(s.maxSetting);
  if (s.panelMin != s.panelMax)
    o << ", \"panel_min\": " << Number(s.panelMin) << ", \"panel_max\": " << Number(s.panelMax);
  if (s.unit) o << ", \"unit\": " << Quote(s.unit);
  o << ", \"span\": " << (s.span ? "true" : "false")
    << ", \"editors\": " << (s.editors ? "true" : "false");
  if (!s.entries.empty()) {
    o << ", \"entries\": [";
    for (std::size_t i = 0; i < s.entries.size(); ++i) o << (i ? ", " : "") << Quote(s.entries[i]);
    o << "], \"first_code\": " << s.firstCode;
  }
  if (s.defaultText) o << ", \"default\": " << Quote(s.defaultText);
  if (s.noneAllowed) o << ", \"none_allowed\": true";
  if (s.argument) o << ", \"argument\": true";
  if (s.filterTitle) o << ", \"filter_title\": " << Quote(s.filterTitle);
  o << "}";
}

// Both tables are indexed by enumerator value and must keep the order of their enums. r.count must
// not exceed the number of slots in r.objects.
void StepJson(std::ostream& o, const StepRule& r) {
  static const char* const kSize[] = {"none", "after-buffers", "before-buffers"};
  static const char* const kLengths[] = {"output-governs", "frame-of-a", "background"};
  o << "{\"objects\": [";
  for (int i = 0; i < r.count; ++i) o << (i ? ", " : "") << "\"" << SlotName(r.objects[i]) << "\"";
  o << "], \"size\": \"" << kSize[static_cast<int>(r.size)] << "\", \"lengths\": \""
    << kLengths[static_cast<int>(r.lengths)] << "\"}";
}

// Each separator is written before an element, from the second one on, because JSON allows no
// comma after the last. The clsid and own pointers of each effect are dereferenced and must be
// set.
int Json() {
  std::ostream& o = std::cout;
  o << "{\n  \"company\": " << Quote(kCompanyName) << ",\n  \"effects\": [\n";
  bool firstEffect = true;
  for (const Effect* e : kEffects) {
    o << (firstEffect ? "" : ",\n") << "    {\"class\": " << Quote(e->className)
      << ", \"clsid\": \"" << Guid(*e->clsid) << "\", \"interface\": \"" << Guid(*e->own)
      << "\",\n     \"short_name\": " << Quote(e->shortName)
      << ", \"full_name\": " << Quote(e->fullName) << ", \"description\": " << Quote(e->description)
      << ",\n     \"icon\": " << e->icon << ", \"script\": " << e->script
      << ", \"listed\": " << (e->listed ? "true" : "false")
      << ", \"clips\": " << (e->oneClip ? 1 : 2) << ", \"begin_offset\": \"" << OffsetName(e->begin)
      << "\", \"end_offset\": \"" << OffsetName(e->end) << "\", \"dialog\": " << e->dialog
      << ",\n     \"buffers\": {\"video\": ";
    StepJson(o, e->buffers.video);
    o << ", \"audio\": ";
    StepJson(o, e->buffers.audio);
    o << "},\n     \"settings\": [";
    for (std::size_t i = 0; i < e->settings.size(); ++i) {
      o << (i ? ",\n" : "\n");
      SettingJson(o, e->settings[i], "       ");
    }
    o << "],\n     \"services\": [";
    for (std::size_t k = 0; k < e->services.size(); ++k) {
      const Service& s = e->services[k];
      o << (k ? ",\n" : "\n") << "       {\"id\": " << Quote(s.id) << ", \"kind\": \""
        << (s.kind == ServiceKind::Transition ? "transition" : "filter")
        << "\", \"title\": " << Quote(s.title) << ", \"text\": " << Quote(s.text)
        << ", \"audio\": " << (s.audio ? "true" : "false");
      // A negative preset means the service has none, the same test that ParametersOf makes.
      if (s.preset >= 0) o << ", \"preset\": " << s.preset;
      o << ",\n        \"parameters\": [";
      const auto params = ParametersOf(*e, s);
      for (std::size_t i = 0; i < params.size(); ++i) {
        const Parameter& p = params[i];
        const Setting& st = *p.setting;
        o << (i ? ",\n" : "\n") << "          {\"name\": " << Quote(st.name) << ", \"type\": \""
          << TypeName(st.type) << "\", \"title\": " << Quote(p.title.c_str())
          << ", \"text\": " << Quote(st.text);
        if (!p.defaultText.empty()) o << ", \"default\": " << Quote(p.defaultText.c_str());
        if (p.ranged) o << ", \"min\": " << Number(p.min) << ", \"max\": " << Number(p.max);
        if (st.unit) o << ", \"unit\": " << Quote(st.unit);
        if (!st.entries.empty()) {
          o << ", \"entries\": [";
          // This k hides the service index of the outer loop and counts entries only.
          for (std::size_t k = 0; k < st.entries.size(); ++k)
            o << (k ? ", " : "") << Quote(st.entries[k]);
          o << "], \"first_code\": " << st.firstCode;
        }
        if (st.noneAllowed) o << ", \"none_allowed\": true";
        if (st.argument) o << ", \"argument\": true";
        o << "}";
      }
      o << "]}";
    }
    o << "]}";
    firstEffect = false;
  }
  o << "\n  ]\n}\n";
  return 0;
}

// Service ids and setting names go out unquoted as identifiers, so they must be plain words that
// YAML reads as they stand.
void Yaml(std::ostream& o, const Effect& e, const Service& s) {
  const bool transition = s.kind == ServiceKind::Transition;
  o << "schema_version: 0.3\ntype: " << (transition ? "transition" : "filter")
    << "\nidentifier: " << s.id << "\ntitle: " << Quote(s.title)
    << "\nversion: 1\ncreator: Dravik\nlanguage: en\ntags:\n  - Video\n";
  if (s.audio) o << "  - Audio\n";
  o << "description: " << Quote(s.text) << "\n";
  const auto params = ParametersOf(e, s);
  // The explicit empty list matters: a bare "parameters:" key would read as null, not as a list.
  if (params.empty()) {
    o << "parameters: []\n";
    return;
  }
  o << "parameters:\n";
  for (const Parameter& p : params) {
    const Setting& st = *p.setting;
    o << "  - identifier: " << st.name << "\n    title: " << Quote(p.title.c_str()) << "\n";
    if (st.argument) o << "    argument: yes\n";
    const char* type = "string";
    const char* widget = "text";
    switch (st.type) {
      case Type::Seconds:
      case Type::Number:
        type = "float", widget = "spinner";
        break;
      case Type::Integer:
        type = "integer", widget = "spinner";
        break;
      case Type::Flag:
        type = "boolean", widget = "checkbox";
        break;
      case Type::Colour:
        type = "color", widget = "color";
        break;
      case Type::Entry:
        type = "string", widget = "combo";
        break;
      case Type::File:
        type = "string", widget = "fileopen";
        break;
    }
    o << "    type: " << type << "\n    description: " << Quote(st.text) << "\n";
    if (st.type == Type::File) o << "    required: yes\n";
    if (!p.defaultText.empty()) {
      // Numbers, integers and flags stay bare so that YAML gives them their own type; quoted, 0.5
      // would be a string. Colours, entries and files are quoted, since an unquoted value starting
      // with # would be taken as a comment.
      const bool text = st.type == Type::Colour || st.type == Type::Entry || st.type == Type::File;
      o << "    default: " << (text ? Quote(p.defaultText.c_str()) : p.defaultText) << "\n";
    }
    if (p.ranged)
      o << "    minimum: " << Number(p.min) << "\n    maximum: " << Number(p.max) << "\n";
    if (st.unit) o << "    unit: " << st.unit << "\n";
    o << "    mutable: yes\n    widget: " << widget << "\n";
    if (!st.entries.empty()) {
      o << "    values:\n";
      for (const char* v : st.entries) o << "      - " << Quote(v) << "\n";
    }
  }
}

// The folder must already exist, as opening a file does not create it. The first failure ends the
// run and leaves the files written so far. The name is built from kind and id, so two services of
// one kind need different ids or the later file replaces the earlier.
int MltYaml(const std::string& dir) {
  for (const Effect* e : kEffects) {
    for (const Service& s : e->services) {
      const std::string path = dir + "/" +
                               (s.kind == ServiceKind::Transition ? "transition_" : "filter_") +
                               s.id + ".yml";
      // Binary mode keeps the line ends as plain \n on Windows too, so the files are the same on
      // every platform.
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      Yaml(out, *e, s);
      // One test covers both failures: a file that did not open leaves the stream failed through
      // all the writes, and an error in writing buffered text shows up at the flush.
      if (!out.flush()) {
        std::fprintf(stderr, "dravik-describe: cannot write %s\n", path.c_str());
        return 1;
      }
    }
  }
  return 0;
}

}  // namespace

// The argument count must match exactly. Wrong usage returns 2, apart from the 1 of a file that
// could not be written.
int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "json" && argc == 2) return Json();
  if (command == "mlt-yaml" && argc == 3) return MltYaml(argv[2]);
  std::fprintf(stderr, "usage: dravik-describe json | mlt-yaml DIR\n");
  return 2;
}
