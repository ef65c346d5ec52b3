// Settings of an effect applied through its properties dialog, exactly as a
// person would fill it in (--set NAME=VALUE), and read back from it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "dravik/contract/interfaces.h"

namespace dravik::render {

using SettingList = std::vector<std::pair<std::string, std::string>>;

// The settings of the "--set NAME=VALUE" options, in their order; false
// with `error` set for a value that is no NAME=VALUE.
bool ParseSettings(const std::vector<std::string>& items, SettingList* settings,
                   std::string* error);

// Opens the effect's dialog through DoPluginProperties and applies the
// settings; fails with `error` set for an unknown name or a value a field
// cannot take, before anything is changed. Message boxes the dialog shows
// are printed on standard error.
bool ApplySettings(IDRVideoEffectPlugin* effect, const SettingList& settings, std::string* error);

// The names and values the effect holds now, read from its dialog, which is
// then cancelled.
bool ReadSettings(IDRVideoEffectPlugin* effect, SettingList* settings, std::string* error);

// The setting that sets the effect's duration: "duration", the watermark's
// "total_duration", or "" for an effect without settings.
std::string DurationSetting(IDRVideoEffectPlugin* effect);

// A setting as `settings` shows it: its value now and what it takes.
struct SettingDescription {
  std::string name;
  std::string value;
  std::string about;                 // what it takes: its kind and range
  std::vector<std::string> choices;  // a list's entries, as the dialog shows them
  int firstCode = 0;                 // the number that picks the first entry
  std::string text;                  // what it does ("0 is the bottom, 1 the top"), or ""
};

// ReadSettings with what each setting takes, from the same dialog.
bool DescribeSettings(IDRVideoEffectPlugin* effect, std::vector<SettingDescription>* settings,
                      std::string* error);

}  // namespace dravik::render
