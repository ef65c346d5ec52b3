// The property dialogs' number fields, driven as a user would through the
// dialog automation of a real effect's DoPluginProperties: fuzzed text typed
// into the fields, then OK, Enter or Cancel.
//
// Input: a first line of control characters, then one line per field.
//   [0] dialog: '0' fade (field 205), '1' wipe (field 204), '2' watermark
//       (fields 212 210 214 213 216 215 218 217 221 220, rotations 222 223)
//   [1] '0' OK, '1' Enter, '2' Cancel
//   [2] the effect's settings before the dialog opens (a table row)
//   [3] wipe: list entry to choose ('0' + index); watermark: preset to
//       choose first ('0'..'4'); anything else chooses nothing
//   [4] watermark: '1' clicks check box 219
// Checked against the dialogs' rules, from what the fields hold at OK: the
// duration fields read at most 127 (fade) or 63 (wipe) characters as a
// decimal float, a text without a finite number keeping the duration; the
// watermark's numbers read as doubles and forced into their ranges with one
// message per correction; its rotations read as signed integers, 0 when not
// one; Cancel changes nothing. The effect and every dialog object are freed
// at the end.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
// With the sanitizers GCC 12 finds an uninitialised std::function in
// <regex>'s own automaton (a false positive inside the library's code).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "crossfade/crossfade.h"
#include "dravik/platform/com_ptr.h"
#include "dravik/platform/dialog.h"
#include "dravik/platform/dialog_automation.h"
#include "fuzz_target.h"
#include "parser_check.h"
#include "watermark/watermark.h"
#include "watermark/watermark_dialog.h"
#include "wipe/wipe.h"
#include "wipe/wipe_dialog.h"

namespace {

using dravik::ComPtr;
using dravik::IDRPluginInfo;
using dravik::IDRVideoEffectPlugin;
using dravik::IID_IDRPluginInfo;
using dravik::IID_IDRVideoEffectPlugin;
using dravik::fuzz::Require;
using dravik::platform::DialogAutomation;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Fade and Wipe pick an entry here with start % 8, so starts 8 to 15 repeat 0 to 7. Wipe uses the
// same index for its start type, which pairs the two tables row by row.
constexpr double kStartDurations[] = {2.0, 0.1, -1.5, 0.0, 1e300, kNaN, 3.4e38, 1e-300};
constexpr LONG kStartWipeTypes[] = {1, 13, 0, -5, 14, 7, 1, 2};
// The order is that of the input lines and of the fields array in Watermark: entry f is typed from
// lines[f + 1] and checked against fields[f]. Reordering one means reordering the others.
constexpr int kWatermarkFields[] = {212, 210, 214, 213, 216, 215, 218, 217, 221, 220};
constexpr int kRotationX = 222, kRotationY = 223, kSecond = 219, kCustomize = 224, kList = 225;

// Compares bit patterns, so 0.0 and -0.0 differ, while two NaNs count as equal whatever their
// payload.
bool Same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (a != a && b != b); }

// The decimal number a field's text begins with (after its blanks), or ""
// when it begins with none; hexadecimal text reads as its leading 0.
std::string DecimalPrefix(const std::string& text) {
  // The exponent is taken only when digits follow it: "1.5e3x" gives "1.5e3", "2e" gives "2" and
  // ".5" gives ".5". Words such as "inf" and "nan" match nothing and give "".
  static const std::regex number(R"(^[ \t\n\v\f\r]*([+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?))");
  std::smatch m;
  return std::regex_search(text, m, number) ? m[1].str() : std::string();
}

// A duration field read as a float: the first `max` characters of its text.
double ReadFloat(const std::string& text, std::size_t max, double kept) {
  // The cut comes before the match, so a number that runs past the limit is read from its first
  // characters only.
  const std::string number = DecimalPrefix(text.substr(0, max));
  if (number.empty()) return kept;
  const float value = std::strtof(number.c_str(), nullptr);
  // A number too large for a float, such as 1e39, becomes infinite here and leaves the kept
  // duration, just as text without a number does. Accepted values carry float rounding.
  return std::isfinite(value) ? value : kept;
}

double ReadDouble(const std::string& text) {
  const std::string number = DecimalPrefix(text);
  // NaN marks a text without a number; the clamp in Watermark later turns it into the field's
  // lower limit and counts a message for it.
  return number.empty() ? kNaN : std::strtod(number.c_str(), nullptr);
}

// Blanks, an optional minus sign, decimal digits and nothing else, within
// the 32-bit range; anything else is 0.
LONG ReadInteger(const std::string& text) {
  std::size_t i = text.find_first_not_of(" \t");
  if (i == std::string::npos) return 0;
  const bool negative = text[i] == '-';
  if (negative) ++i;
  if (i == text.size()) return 0;
  long long value = 0;
  for (; i < text.size(); ++i) {
    // A plus sign, a decimal point or a trailing blank ends here too, so "+5", "1.5" and "12 " all
    // read as 0.
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + (text[i] - '0');
    // Stopping at the first excess keeps the next multiplication far from overflow. 2147483648
    // itself must pass, because with a minus sign it is the lowest 32-bit value; without one, the
    // final range test rejects it.
    if (value > 2147483648LL) return 0;
  }
  if (negative) value = -value;
  return value >= -2147483648LL && value <= 2147483647LL ? static_cast<LONG>(value) : 0;
}

// Stands in for the person at the dialog. The constructor installs handlers that hold this
// object's address, and the destructor puts back what the setters returned, so it must stay in
// place and outlive the DoPluginProperties call. Set onDialog before that call.
struct User {
  std::function<void(DialogAutomation&)> onDialog;
  std::vector<std::string> messages;
  int dialogs = 0;
  User() {
    m_dialog = dravik::platform::SetDialogAutomation([this](DialogAutomation& d) {
      ++dialogs;
      onDialog(d);
      Require(d.Ended(), "the dialog did not end");
    });
    m_box = dravik::platform::SetMessageBoxAutomation(
        [this](dravik::platform::MessageBoxAutomation& m) { messages.push_back(m.Text()); });
  }
  ~User() {
    dravik::platform::SetDialogAutomation(std::move(m_dialog));
    dravik::platform::SetMessageBoxAutomation(std::move(m_box));
  }
  dravik::platform::DialogHandler m_dialog;
  dravik::platform::MessageBoxHandler m_box;
};

// Call this last in an onDialog function: the handler in User requires the dialog to have ended as
// soon as onDialog returns.
void Finish(DialogAutomation& d, int action) {
  if (action == 0)
    Require(d.Click(IDOK), "OK cannot be pressed");
  else if (action == 1)
    Require(d.PressEnter(), "Enter cannot be pressed");
  else
    Require(d.Click(IDCANCEL), "Cancel cannot be pressed");
}

void Type(DialogAutomation& d, int id, const std::string& text) {
  Require(d.Type(id, text), "a field takes no typing", std::to_string(id));
  // Reading the text back at once tells a field that alters its input apart from a dialog that
  // parses it wrongly.
  Require(d.Text(id) == text, "a field does not hold what was typed", std::to_string(id));
}

// Owns one effect for the length of a test. The effect pointer is borrowed from plugin and gives
// direct access to the settings, which are written before the dialog opens and checked after it
// closes.
template <class Effect>
struct Opened {
  explicit Opened(HRESULT (*create)(IUnknown*, REFIID, void**)) {
    Require(create(nullptr, IID_IDRVideoEffectPlugin, plugin.PutVoid()) == S_OK &&
                plugin->QueryInterface(IID_IDRPluginInfo, info.PutVoid()) == S_OK,
            "the effect cannot be made");
    effect = static_cast<Effect*>(plugin.Get());
  }
  void Properties(User& user) {
    Require(info->DoPluginProperties() == S_OK, "DoPluginProperties failed");
    Require(user.dialogs == 1, "the dialog was not shown once");
  }
  ~Opened() {
    info.Reset();
    // Detach hands over the last reference without releasing it, so the count that Release returns
    // can be checked. The info interface has to be dropped first, or its reference would keep the
    // count above 0.
    Require(plugin.Detach()->Release() == 0, "the effect is held after its last release");
  }
  ComPtr<IDRVideoEffectPlugin> plugin;
  ComPtr<IDRPluginInfo> info;
  Effect* effect = nullptr;
};

void Fade(const std::vector<std::string>& lines, int action, int start) {
  User user;
  Opened<dravik::CVideoCrossFade> fx(dravik::CreateVideoCrossFade);
  const double before = kStartDurations[start % 8];
  fx.effect->m_duration = before;
  fx.effect->m_fadeColor = 0x00123456;
  std::string shown;
  user.onDialog = [&](DialogAutomation& d) {
    if (lines.size() > 1) Type(d, 205, lines[1]);
    // The expected value comes from the text in the field, not from the input line, since without
    // a second line the field still holds what the dialog itself put there.
    shown = d.Text(205);
    Finish(d, action);
  };
  fx.Properties(user);
  const double expected = action == 2 ? before : ReadFloat(shown, 127, before);
  Require(Same(fx.effect->m_duration, expected), "the fade duration breaks the field's rule", shown);
  Require(fx.effect->m_fadeColor == 0x00123456 && user.messages.empty(), "the fade dialog changed more");
}

void Wipe(const std::vector<std::string>& lines, int action, int start, int choice) {
  User user;
  Opened<dravik::CVideoWipe> fx(dravik::CreateVideoWipe);
  const double before = kStartDurations[start % 8];
  const LONG typeBefore = kStartWipeTypes[start % 8];
  fx.effect->m_duration = before;
  fx.effect->m_wipeType = typeBefore;
  std::string shown;
  int selected = -2;
  user.onDialog = [&](DialogAutomation& d) {
    Require(d.Selection(203) == dravik::TypeToIndex(typeBefore), "the wipe opens on another pattern");
    const bool chose = d.Choose(203, choice);
    // The choice can be anything from -48 to 207, but the list has 13 entries, so choosing must
    // succeed for 0 to 12 and fail for the rest.
    Require(chose == (choice >= 0 && choice < 13), "a list entry chosen otherwise than it exists");
    if (lines.size() > 1) Type(d, 204, lines[1]);
    shown = d.Text(204);
    selected = d.Selection(203);
    Require(!chose || selected == choice, "the chosen entry is not selected");
    Finish(d, action);
  };
  fx.Properties(user);
  // Unlike the fade, the wipe's kept duration passes through a float. With a start of 0.1 and no
  // number in the field, OK leaves about 0.1000000015 rather than 0.1; only Cancel keeps the exact
  // double.
  const double expected =
      action == 2 ? before : ReadFloat(shown, 63, static_cast<double>(static_cast<float>(before)));
  // After OK the type follows the selected list index even when nothing was chosen, so a start
  // type is mapped to an index and back rather than simply kept.
  const LONG expectedType = action == 2 ? typeBefore : dravik::IndexToType(selected);
  Require(Same(fx.effect->m_duration, expected), "the wipe duration breaks the field's rule", shown);
  Require(fx.effect->m_wipeType == expectedType, "the wipe pattern is not the one selected");
  Require(user.messages.empty(), "the wipe dialog showed a message");
}

void Watermark(const std::vector<std::string>& lines, int action, int start, int choice, int flags) {
  User user;
  Opened<dravik::CVideoWatermark> fx(dravik::CreateVideoWatermark);
  dravik::WatermarkSettings before;
  dravik::LoadPreset(start % dravik::kWatermarkPresetCount, &before);
  // One start value sets both the preset and the box: with five presets, 7 gives preset 2 with
  // customize on, and 12 gives preset 2 with it off.
  before.customize = (start / dravik::kWatermarkPresetCount) % 2 != 0;
  fx.effect->m_settings = before;
  const double durationBefore = fx.effect->m_duration;
  const bool choose = choice >= 0 && choice < dravik::kWatermarkPresetCount;

  std::vector<std::string> numbers(10);
  std::string rotX, rotY;
  int second = 0;
  user.onDialog = [&](DialogAutomation& d) {
    if (choose) Require(d.Choose(kList, choice), "a preset cannot be chosen");
    // A click toggles the box, so it is made only when the box is clear. The box is therefore set
    // at OK, which is why customize is expected to be true.
    if (!d.Check(kCustomize)) Require(d.Click(kCustomize), "the dialog cannot be expanded");
    for (std::size_t f = 0; f < 10 && f + 1 < lines.size(); ++f) Type(d, kWatermarkFields[f], lines[f + 1]);
    if (lines.size() > 11) Type(d, kRotationX, lines[11]);
    if (lines.size() > 12) Type(d, kRotationY, lines[12]);
    if (flags & 1) Require(d.Click(kSecond), "box 219 cannot be clicked");
    // All the fields are read after the last typing and clicking, so those without an input line
    // count with the values the dialog shows.
    for (int f = 0; f < 10; ++f) numbers[f] = d.Text(kWatermarkFields[f]);
    rotX = d.Text(kRotationX);
    rotY = d.Text(kRotationY);
    second = d.Check(kSecond);
    Finish(d, action);
  };
  fx.Properties(user);
  const dravik::WatermarkSettings& got = fx.effect->m_settings;

  // On Cancel this copy of the starting settings stays the expectation, with no messages, even if
  // a preset was chosen and fields were typed.
  dravik::WatermarkSettings want = before;
  std::size_t messages = 0;
  if (action != 2) {
    // The preset supplies what is not read from the fields, such as effectIndex; the numbers,
    // rotations and choices are overwritten below.
    if (choose) dravik::LoadPreset(choice, &want);
    want.customize = true;
    double* fields[10] = {&want.alpha1,   &want.alpha2,   &want.scale1,       &want.scale2,
                          &want.center1X, &want.center1Y, &want.center2X,     &want.center2Y,
                          &want.fadeDuration, &want.totalDuration};
    for (int f = 0; f < 10; ++f) *fields[f] = ReadDouble(numbers[f]);
    want.rotationX = ReadInteger(rotX);
    want.rotationY = ReadInteger(rotY);
    want.secondIsPrimary = second ? 1 : 0;
    auto clamp = [&](double& v, double lo, double hi) {
      // Written as a negated comparison so that NaN is caught as well. Each value is corrected at
      // most once, because the lower limit never exceeds the upper one.
      if (!(v >= lo)) v = lo, ++messages;
      if (v > hi) v = hi, ++messages;
    };
    for (int f = 0; f < 8; ++f) clamp(*fields[f], 0.0, 1.0);
    // The total must be forced first, as it is the fade's upper limit. Typing 20000 for the total
    // and 15000 for the fade gives 10800 for both, with two messages.
    clamp(want.totalDuration, 0.0, 10800.0);
    clamp(want.fadeDuration, 0.0, want.totalDuration);
  }
  const std::pair<double, double> doubles[] = {
      {got.alpha1, want.alpha1},     {got.alpha2, want.alpha2},
      {got.scale1, want.scale1},     {got.scale2, want.scale2},
      {got.center1X, want.center1X}, {got.center1Y, want.center1Y},
      {got.center2X, want.center2X}, {got.center2Y, want.center2Y},
      {got.fadeDuration, want.fadeDuration}, {got.totalDuration, want.totalDuration}};
  for (int f = 0; f < 10; ++f)
    Require(Same(doubles[f].first, doubles[f].second), "a watermark number breaks its field's rule",
            std::to_string(kWatermarkFields[f]) + " '" + numbers[f] + "'");
  Require(got.rotationX == want.rotationX && got.rotationY == want.rotationY,
          "a rotation breaks the integer field's rule", rotX + " / " + rotY);
  Require(got.secondIsPrimary == want.secondIsPrimary && got.customize == want.customize &&
              got.effectIndex == want.effectIndex,
          "the watermark's choices are not the ones made");
  Require(user.messages.size() == messages, "one message per correction",
          std::to_string(user.messages.size()) + " for " + std::to_string(messages));
  for (const std::string& m : user.messages)
    Require(m == dravik::CWatermarkPropertiesDlg::kClampMessage, "an unexpected message", m);
  Require(Same(fx.effect->m_duration, action == 2 ? durationBefore : want.totalDuration),
          "the effect's duration is not the total duration");
}

}  // namespace

int dravik::fuzz::RunOne(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  // The test lets pos equal the size, so empty input still gives one empty line and lines[0]
  // exists. A newline at the end likewise adds an empty last line, which is typed as empty text if
  // a field takes it.
  for (std::size_t pos = 0; pos <= input.size();) {
    const std::size_t nl = input.find('\n', pos);
    lines.emplace_back(input.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos));
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  const std::string& head = lines[0];
  // A missing control character counts as '0', which selects the fade, OK, start 0 and list entry
  // 0. Going through unsigned char keeps bytes above 127 positive, so the remainders below stay in
  // range.
  auto control = [&](std::size_t i) {
    return i < head.size() ? static_cast<unsigned char>(head[i]) : static_cast<unsigned char>('0');
  };
  const int action = control(1) % 3;
  const int start = control(2) % 16;
  const int choice = static_cast<int>(control(3)) - '0';
  switch (control(0) % 3) {
    case 0: Fade(lines, action, start); break;
    case 1: Wipe(lines, action, start, choice); break;
    case 2: Watermark(lines, action, start, choice, control(4) - '0'); break;
  }
  // By now the effect and the dialog handlers of the chosen test are gone, so anything still
  // counted as live was leaked.
  Require(dravik::platform::LiveDialogs() == 0 && dravik::platform::LiveBrushes() == 0 &&
              dravik::platform::LiveDeviceContexts() == 0,
          "a dialog, brush or device context outlived its dialog");
  return 0;
}
