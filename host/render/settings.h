// Settings of an effect applied through its properties dialog, exactly as a
// person would fill it in (--set NAME=VALUE), and read back from it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "dravik/framework/interfaces.h"

namespace dravik::render {

using SettingList = std::vector<std::pair<std::string, std::string>>;

// Parses the "--set NAME=VALUE" options out of `args` (they are removed).
// Returns false with `error` set for a malformed option.
bool ExtractSettings(std::vector<std::string>* args, SettingList* settings, std::string* error);

// Opens the effect's dialog through DoPluginProperties and applies the
// settings; fails with `error` set for an unknown name or a value a field
// cannot take, before anything is changed. Message boxes the dialog shows
// are printed on standard error.
bool ApplySettings(IDRVideoEffectPlugin* effect, const SettingList& settings, std::string* error);

// The names and values the effect holds now, read from its dialog, which is
// then cancelled.
bool ReadSettings(IDRVideoEffectPlugin* effect, SettingList* settings, std::string* error);

}  // namespace dravik::render
