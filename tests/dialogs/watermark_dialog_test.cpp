// The watermark properties dialog, driven through DoPluginProperties of a
// real watermark object.
#include <gtest/gtest.h>

#include "automation.h"
#include "effect_harness.h"
#include "watermark/description.h"
#include "watermark/watermark.h"
#include "watermark/watermark_dialog.h"

namespace dravik {
namespace {

using platform::DialogAutomation;

// Checks how the watermark dialog shows the effect's settings, reacts to clicks, choices and
// typing, and stores the fields on OK. A test first puts a callback in user.onDialog and then
// calls Properties, which runs the dialog; the callback works the controls by the ids below and
// ends by closing it. After that the test reads the stored values through settings(), the duration
// through fx and the message boxes through user.messages. The effect lives for the whole test, so
// a second Properties call opens on what the first one stored.
constexpr int kAlpha1 = 212, kAlpha2 = 210, kScale1 = 214, kScale2 = 213;
constexpr int kCenter1X = 216, kCenter1Y = 215, kCenter2X = 218, kCenter2Y = 217;
constexpr int kSecond = 219, kTotal = 220, kFade = 221, kRotX = 222, kRotY = 223;
constexpr int kCustomize = 224, kList = 225;
// Compared in full with each message box, so a change of this wording in the dialog has to be made
// here too.
constexpr const char* kClamp = "Clamped value to allowed range - continuing";

class WatermarkDialog : public ::testing::Test {
 protected:
  // The cast holds because fx is built with CreateVideoWatermark. It reaches the fields that the
  // tests read and set directly.
  CVideoWatermark* object() { return static_cast<CVideoWatermark*>(fx.plugin.Get()); }
  // Returns a reference to the effect's own settings, so a later call to the dialog shows through
  // it.
  const WatermarkSettings& settings() { return object()->m_settings; }
  void Properties() { EXPECT_EQ(fx.info->DoPluginProperties(), S_OK); }
  // Opens the dialog, expands it when collapsed, runs `edit` and presses OK.
  void Edit(std::function<void(DialogAutomation&)> edit) {
    // The edit is copied into the callback because user keeps the callback after this method has
    // returned.
    user.onDialog = [edit](DialogAutomation& d) {
      // A click toggles the box, so clicking an already expanded dialog would collapse it; hence
      // the check first.
      if (!d.Check(kCustomize)) {
        ASSERT_TRUE(d.Click(kCustomize));
      }
      edit(d);
      ASSERT_TRUE(d.Click(IDOK));
    };
    Properties();
  }
  // Declared before fx, so it is built first and destroyed last and is there for the effect's
  // whole life.
  testing::ScriptedUser user;
  testing::Effect fx{CreateVideoWatermark};
};

int Height(const RECT& r) { return r.bottom - r.top; }

TEST_F(WatermarkDialog, NewEffectOpensCollapsedAndExpandsToShowItsValues) {
  user.onDialog = [](DialogAutomation& d) {
    EXPECT_EQ(d.Caption(), "Set Watermark properties");
    EXPECT_EQ(d.Selection(kList), 0);
    EXPECT_EQ(d.Text(kList), "Watermark Logo");
    // The template's list is the description's, which the hosts read.
    EXPECT_EQ(d.Entries(kList), std::vector<std::string>(std::begin(watermark::kPresetNames),
                                                         std::end(watermark::kPresetNames)));
    EXPECT_EQ(d.Check(kCustomize), 0);
    const RECT compact = d.DialogRect();
    // The collapsed height follows the OK button, ending 10 pixels below it, so moving the button
    // in the template moves this edge too.
    EXPECT_EQ(compact.bottom, d.WindowRect(IDOK).bottom + 10);
    for (int id : {kList, kCustomize, IDOK, IDCANCEL}) EXPECT_TRUE(d.Visible(id)) << id;
    for (int id : {kAlpha1, kScale2, kRotX, kTotal, kSecond}) EXPECT_FALSE(d.Visible(id)) << id;

    ASSERT_TRUE(d.Click(kCustomize));
    const RECT full = d.DialogRect();
    // 236 dialog units high: 384 client pixels in the frame and caption.
    EXPECT_EQ(Height(full), 384 + 25);
    // Expanding moves only the lower edge; the upper left corner stays where it was.
    EXPECT_EQ(full.left, compact.left);
    EXPECT_EQ(full.top, compact.top);
    for (int id : {kAlpha1, kScale2, kRotX, kTotal, kSecond}) EXPECT_TRUE(d.Visible(id)) << id;
    const std::pair<int, const char*> shown[] = {
        {kAlpha1, "0.000000"},   {kAlpha2, "0.500000"},   {kScale1, "0.250000"},
        {kScale2, "0.250000"},   {kCenter1X, "0.900000"}, {kCenter1Y, "0.100000"},
        {kCenter2X, "0.900000"}, {kCenter2Y, "0.100000"}, {kRotX, "0"},
        {kRotY, "0"},            {kFade, "3.000000"},     {kTotal, "5.000000"},
    };
    for (const auto& [id, text] : shown) EXPECT_EQ(d.Text(id), text) << id;
    EXPECT_EQ(d.Check(kSecond), 0);
    ASSERT_TRUE(d.Click(kCustomize));
    EXPECT_EQ(d.DialogRect().bottom, compact.bottom);
    d.Click(IDCANCEL);
  };
  Properties();
  // The comparison also proves that the one Properties call opened a single dialog.
  EXPECT_EQ(user.dialogsShown, std::vector<UINT>{218});
}

TEST_F(WatermarkDialog, FieldsOutsideTheCollapsedDialogStillTakeTypingAndAreRead) {
  // The Tab key still reaches them; OK reads every field, shown or not.
  user.onDialog = [](DialogAutomation& d) {
    ASSERT_EQ(d.Check(kCustomize), 0);
    EXPECT_FALSE(d.Visible(kAlpha2));
    EXPECT_TRUE(d.Type(kAlpha2, "0.75"));
    EXPECT_TRUE(d.Type(kRotY, "-12"));
    d.Click(IDOK);
  };
  Properties();
  EXPECT_EQ(settings().alpha2, 0.75);
  EXPECT_EQ(settings().rotationY, -12);
  // Typing into hidden fields does not expand the dialog, so the stored flag stays off.
  EXPECT_FALSE(settings().customize);
}

TEST_F(WatermarkDialog, SpinOutLoadsCollapsesAndReopensExpanded) {
  user.onDialog = [](DialogAutomation& d) {
    ASSERT_TRUE(d.Click(kCustomize));
    // The choice fills the fields at once, before OK, and clears the customize box as it collapses
    // the dialog.
    ASSERT_TRUE(d.Choose(kList, std::string_view("Spin Out")));
    EXPECT_EQ(d.Check(kSecond), 1);
    EXPECT_EQ(d.Check(kCustomize), 0);
    EXPECT_FALSE(d.Visible(kAlpha1)) << "a choice collapses the dialog";
    EXPECT_EQ(d.Text(kAlpha1), "1.000000");
    EXPECT_EQ(d.Text(kCenter2X), "1.000000");
    EXPECT_EQ(d.Text(kRotY), "2");
    EXPECT_EQ(d.Text(kTotal), "3.000000");
    d.Click(IDOK);
  };
  Properties();
  EXPECT_EQ(settings().secondIsPrimary, 1);
  EXPECT_EQ(settings().totalDuration, 3.0);
  EXPECT_EQ(settings().effectIndex, 2);
  EXPECT_TRUE(settings().customize) << "the preset's own value";
  EXPECT_EQ(fx.Duration(), 3.0);
  // The box was clear when OK was pressed, yet the preset's own customize value was stored, so
  // this second opening starts expanded.
  user.onDialog = [](DialogAutomation& d) {
    EXPECT_EQ(d.Check(kCustomize), 1);
    EXPECT_TRUE(d.Visible(kAlpha1));
    EXPECT_EQ(d.Selection(kList), 2);
    d.Click(IDCANCEL);
  };
  Properties();
}

TEST_F(WatermarkDialog, ClearingTheSecondIsPrimaryBoxAfterSpinOut) {
  Edit([](DialogAutomation& d) {
    d.Choose(kList, 2);
    // Edit had expanded the dialog, but the choice collapsed it again. This click expands it once
    // more before the second-is-primary box, which the preset had ticked, is cleared.
    ASSERT_TRUE(d.Click(kCustomize));
    ASSERT_TRUE(d.Click(kSecond));
  });
  EXPECT_EQ(settings().secondIsPrimary, 0);
  EXPECT_EQ(settings().effectIndex, 2);
}

TEST_F(WatermarkDialog, OutOfRangeValuesAreClampedWithOneMessageEach) {
  // The fade is limited by the total after the total's own clamping: with total 3 a fade of 4
  // becomes 3 with one message, and with total -5 both end at 0 with two. Text with no number
  // gives 0 and a message, while 1e400 is a number too large and goes to the upper bound 1.
  // Hexadecimal text is read up to the x as 0, which is in range, so it brings no message.
  const struct {
    const char* name;
    std::vector<std::pair<int, const char*>> typed;
    double WatermarkSettings::*field;
    double expected;
    double WatermarkSettings::*other;
    double otherExpected;
    std::size_t messages;
  } cases[] = {
      {"alpha2 above", {{kAlpha2, "1.5"}}, &WatermarkSettings::alpha2, 1.0, nullptr, 0, 1},
      {"scale1 below", {{kScale1, "-0.2"}}, &WatermarkSettings::scale1, 0.0, nullptr, 0, 1},
      {"both durations above", {{kTotal, "20000"}, {kFade, "30000"}},
       &WatermarkSettings::totalDuration, 10800.0, &WatermarkSettings::fadeDuration, 10800.0, 2},
      {"negative total", {{kTotal, "-5"}, {kFade, "3"}}, &WatermarkSettings::totalDuration, 0.0,
       &WatermarkSettings::fadeDuration, 0.0, 2},
      {"fade past total", {{kTotal, "3"}, {kFade, "4"}}, &WatermarkSettings::fadeDuration, 3.0,
       &WatermarkSettings::totalDuration, 3.0, 1},
      {"bounds are allowed", {{kCenter1X, "0"}, {kCenter2Y, "1"}}, &WatermarkSettings::center1X,
       0.0, &WatermarkSettings::center2Y, 1.0, 0},
      {"no number", {{kAlpha1, "abc"}}, &WatermarkSettings::alpha1, 0.0, nullptr, 0, 1},
      {"not a number", {{kCenter1Y, "nan"}}, &WatermarkSettings::center1Y, 0.0, nullptr, 0, 1},
      {"a word for infinity is no number", {{kCenter2X, "inf"}}, &WatermarkSettings::center2X, 0.0,
       nullptr, 0, 1},
      {"past the double range", {{kCenter2X, "1e400"}}, &WatermarkSettings::center2X, 1.0,
       nullptr, 0, 1},
      {"decimal only", {{kAlpha2, "0x1p-1"}, {kScale1, "0x10"}}, &WatermarkSettings::alpha2, 0.0,
       &WatermarkSettings::scale1, 0.0, 0},
      {"all ten at once",
       {{kAlpha1, "2"}, {kAlpha2, "2"}, {kScale1, "2"}, {kScale2, "2"}, {kCenter1X, "2"},
        {kCenter1Y, "2"}, {kCenter2X, "2"}, {kCenter2Y, "2"}, {kTotal, "99999"}, {kFade, "-1"}},
       &WatermarkSettings::scale2, 1.0, &WatermarkSettings::fadeDuration, 0.0, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the first preset; otherwise the values stored by one case would be the
    // starting values of the next.
    LoadPreset(0, &object()->m_settings);
    // Messages pile up in user, so they are cleared for the count below to cover this case alone.
    user.messages.clear();
    Edit([&](DialogAutomation& d) {
      for (const auto& [id, text] : c.typed) ASSERT_TRUE(d.Type(id, text));
    });
    EXPECT_EQ(settings().*c.field, c.expected);
    // A null member pointer marks a case that checks one field only.
    if (c.other) {
      EXPECT_EQ(settings().*c.other, c.otherExpected);
    }
    EXPECT_EQ(user.messages.size(), c.messages);
    for (const auto& m : user.messages) EXPECT_EQ(m, kClamp);
    EXPECT_EQ(fx.Duration(), settings().totalDuration);
  }
}

TEST_F(WatermarkDialog, RotationsAreSignedIntegersWithoutMessages) {
  const struct {
    const char* text;
    LONG expected;
  } cases[] = {{"-3", -3}, {"7", 7}, {"abc", 0}, {"", 0}, {"2.5", 0}, {"4x", 0}};
  for (const auto& c : cases) {
    user.messages.clear();
    Edit([&](DialogAutomation& d) {
      d.Type(kRotX, c.text);
      // A good value in the other field shows that unreadable text in the first does not stop the
      // reading.
      d.Type(kRotY, "1");
    });
    EXPECT_EQ(settings().rotationX, c.expected) << c.text;
    EXPECT_EQ(settings().rotationY, 1);
    EXPECT_TRUE(user.messages.empty());
  }
}

TEST_F(WatermarkDialog, EditedPresetKeepsItsIndexAndTheTableIsUntouched) {
  Edit([](DialogAutomation& d) {
    d.Choose(kList, std::string_view("Grow from Center"));
    ASSERT_TRUE(d.Click(kCustomize));
    d.Type(kAlpha2, "0.5");
  });
  EXPECT_EQ(settings().alpha2, 0.5);
  // The index records which preset was chosen last, not that the values still equal it.
  EXPECT_EQ(settings().effectIndex, 4);
  EXPECT_TRUE(settings().customize) << "left expanded by the user";
  // The edit changed the effect's copy; the shared preset still holds 1.0, so the next choice of
  // it loads the original value.
  EXPECT_EQ(g_watermarkPresets[4].alpha2, 1.0);
}

TEST_F(WatermarkDialog, AChoiceReplacesTypedValues) {
  Edit([](DialogAutomation& d) {
    d.Type(kAlpha1, "0.7");
    d.Type(kTotal, "9");
    // The choice comes after the typing and overwrites both typed fields, so 0.7 and 9 are gone
    // before OK reads them.
    d.Choose(kList, 3);
  });
  const WatermarkSettings& s = settings();
  const WatermarkSettings& p = g_watermarkPresets[3];
  EXPECT_EQ(s.alpha1, p.alpha1);
  EXPECT_EQ(s.totalDuration, p.totalDuration);
  EXPECT_EQ(s.secondIsPrimary, p.secondIsPrimary);
  EXPECT_EQ(s.effectIndex, 3);
  EXPECT_EQ(fx.Duration(), 3.0);
}

TEST_F(WatermarkDialog, CancelAfterAChoiceLeavesTheEffect) {
  // The plus turns each lambda into a plain function pointer. The three then share one type, which
  // the braced list needs.
  for (auto close : {+[](DialogAutomation& d) { d.Click(IDCANCEL); },
                     +[](DialogAutomation& d) { d.PressEscape(); },
                     +[](DialogAutomation& d) { d.Close(); }}) {
    user.onDialog = [close](DialogAutomation& d) {
      d.Choose(kList, 1);
      close(d);
    };
    Properties();
    // Choosing preset 1 changed only the dialog's fields. The effect still holds index 0, alpha2
    // 0.5 and 5 seconds, so each way of closing starts from the same state.
    EXPECT_EQ(settings().effectIndex, 0);
    EXPECT_EQ(settings().alpha2, 0.5);
    EXPECT_EQ(fx.Duration(), 5.0);
  }
}

TEST_F(WatermarkDialog, ValuesTheDialogStoresShowAgainAsStored) {
  Edit([](DialogAutomation& d) {
    d.Type(kAlpha1, "0.125");
    d.Type(kCenter2Y, "0.3333333");
    d.Type(kTotal, "10800");
  });
  // The stored value keeps all seven typed digits as a double; only the text shown on reopening is
  // cut to six decimals. The second dialog is cancelled, so the shorter text is not stored.
  EXPECT_EQ(settings().center2Y, 0.3333333);
  user.onDialog = [](DialogAutomation& d) {
    EXPECT_EQ(d.Text(kAlpha1), "0.125000");
    EXPECT_EQ(d.Text(kCenter2Y), "0.333333");
    EXPECT_EQ(d.Text(kTotal), "10800.000000");
    d.Click(IDCANCEL);
  };
  Properties();
}

}  // namespace
}  // namespace dravik
