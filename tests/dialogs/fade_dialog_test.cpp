// The fade properties dialog, driven through DoPluginProperties of real
// cross fade, fade in and fade out objects.
#include <gtest/gtest.h>

#include "automation.h"
#include "crossfade/crossfade.h"
#include "dravik/framework/module_state.h"
#include "effect_harness.h"
#include "fade/fade.h"
#include "fade/fade_dialog.h"

namespace dravik {
namespace {

using platform::DialogAutomation;

// Tests script a user, open the dialog on a real effect and then compare what the effect holds.
// The handler goes into user.onDialog before the call that opens the dialog, because the whole
// exchange runs inside that call. Checks on the live controls therefore sit in the handler, while
// checks on the stored duration and colour follow the call. The fixture's user also keeps what it
// saw, such as template ids and colour dialog arguments, for tests to read at the end.
constexpr int kField = 205;
constexpr int kChange = 208;
constexpr int kSwatch = 209;

// The cast in object() gives the tests direct access to the stored fields, both to seed them and
// to read them back. Properties() expects S_OK whatever the user does, so a cancelled dialog has
// to count as success too.
struct CrossFade {
  testing::Effect fx{CreateVideoCrossFade};
  CVideoCrossFade* object() { return static_cast<CVideoCrossFade*>(fx.plugin.Get()); }
  void Properties() { EXPECT_EQ(fx.info->DoPluginProperties(), S_OK); }
};

// Members are built in order and destroyed in reverse, so the scripted user exists for the whole
// life of the effect.
class FadeDialog : public ::testing::Test {
 protected:
  testing::ScriptedUser user;
  CrossFade effect;
};

TEST_F(FadeDialog, OpensOnANewEffectsValuesAndOkKeepsThem) {
  user.onDialog = [](DialogAutomation& d) {
    EXPECT_EQ(d.Caption(), "Fade-In/Fade-Out/Cross-Fade Properties");
    EXPECT_EQ(d.Text(kField), "2.000000");
    // Starts at a value other than black, so reading 0 proves that the colour was really written.
    COLORREF swatch = 1;
    EXPECT_TRUE(d.SurfaceColour(kSwatch, &swatch));
    EXPECT_EQ(swatch, 0u);
    d.Click(IDOK);
  };
  effect.Properties();
  // This 205 is the id of the dialog template; the duration field merely carries the same number.
  EXPECT_EQ(user.dialogsShown, std::vector<UINT>{205});
  EXPECT_EQ(effect.fx.Duration(), 2.0);
  EXPECT_EQ(effect.object()->m_fadeColor, 0u);
}

TEST_F(FadeDialog, TypedDurationIsParsedAsASingleFloat) {
  // The longest leading number counts and the rest is dropped, so "1.5s" gives 1.5 and "2e+x"
  // gives 2. The result passes through a float, which is why "0.1" is compared with the widened
  // 0.1f. Too small a number becomes a stored 0, while too large a one is refused.
  const struct {
    const char* text;
    double expected;  // 7.0: the previous duration is kept
  } cases[] = {
      {"3.5", 3.5},
      {"1.5s", 1.5},
      {"  2.25", 2.25},
      {"-4", -4.0},
      {"0", 0.0},
      {"1e3", 1000.0},
      {"0.1", static_cast<double>(0.1f)},
      {"abc", 7.0},
      {"", 7.0},
      {"nan", 7.0},
      {"-inf", 7.0},
      {"1e39", 7.0},  // beyond the float range
      {"1e-50", 0.0},  // below it
      // Decimal text only: a hexadecimal number reads as its leading 0.
      {"0x10", 0.0},
      {"0x1p-1", 0.0},
      {"+2.5", 2.5},
      {".5", 0.5},
      {"5.", 5.0},
      {"2e", 2.0},
      {"2e+x", 2.0},
      {".", 7.0},
      {"-", 7.0},
  };
  for (const auto& c : cases) {
    // No text in the table parses to 7, so a kept duration cannot be mistaken for a parsed one.
    effect.object()->m_duration = 7.0;
    user.onDialog = [&](DialogAutomation& d) {
      EXPECT_EQ(d.Text(kField), "7.000000");
      // A failed ASSERT_ leaves just the lambda; the dialog then ends without an answer.
      ASSERT_TRUE(d.Type(kField, c.text));
      d.PressEnter();
    };
    effect.Properties();
    EXPECT_EQ(effect.fx.Duration(), c.expected) << '"' << c.text << '"';
  }
}

TEST_F(FadeDialog, OnlyTheFirst127CharactersAreRead) {
  user.onDialog = [](DialogAutomation& d) {
    // 126 blanks and the 3 fill the 127 characters; the 5 is the 128th and is cut off, which gives
    // 3 instead of 35.
    d.Type(kField, std::string(126, ' ') + "35");
    d.Click(IDOK);
  };
  effect.Properties();
  EXPECT_EQ(effect.fx.Duration(), 3.0);
}

TEST_F(FadeDialog, ChoosingAColourPutsTheStoredDurationBackAndPaintsTheSwatch) {
  effect.object()->m_fadeColor = 0x00123456;
  user.onColour = [](platform::ColorDialogAutomation& c) { c.Choose(0x000000FF); };
  user.onDialog = [](DialogAutomation& d) {
    ASSERT_TRUE(d.Type(kField, "9"));
    ASSERT_TRUE(d.Click(kChange));
    EXPECT_EQ(d.Text(kField), "2.000000") << "the typed duration is lost";
    COLORREF swatch = 0;
    EXPECT_TRUE(d.SurfaceColour(kSwatch, &swatch));
    EXPECT_EQ(swatch, 0x000000FFu);
    // The swatch has to be drawn from the chosen colour on each repaint, not just once after the
    // choice.
    d.Uncover();
    EXPECT_TRUE(d.SurfaceColour(kSwatch, &swatch));
    EXPECT_EQ(swatch, 0x000000FFu) << "repainted after being covered";
    d.Click(IDOK);
  };
  effect.Properties();
  EXPECT_EQ(user.colourDialogsShown, 1);
  // The colour dialog must start from the effect's current colour; CC_RGBINIT is the flag that
  // makes it honour the initial value.
  EXPECT_EQ(user.colourInitial, 0x00123456u);
  EXPECT_EQ(user.colourFlags, CC_RGBINIT | CC_FULLOPEN);
  EXPECT_TRUE(user.colourCustomOpen);
  EXPECT_EQ(effect.fx.Duration(), 2.0);
  EXPECT_EQ(effect.object()->m_fadeColor, 0x000000FFu);
}

TEST_F(FadeDialog, CancellingTheColourDialogChangesNothing) {
  effect.object()->m_fadeColor = 0x00112233;
  user.onColour = [](platform::ColorDialogAutomation& c) { c.Cancel(); };
  user.onDialog = [](DialogAutomation& d) {
    d.Type(kField, "4.5");
    d.Click(kChange);
    // The field is rewritten from the stored duration after an accepted colour, not after a
    // cancelled one, so 4.5 survives until OK reads it.
    EXPECT_EQ(d.Text(kField), "4.5");
    COLORREF swatch = 0;
    EXPECT_TRUE(d.SurfaceColour(kSwatch, &swatch));
    EXPECT_EQ(swatch, 0x00112233u);
    d.Click(IDOK);
  };
  effect.Properties();
  EXPECT_EQ(effect.fx.Duration(), 4.5);
  EXPECT_EQ(effect.object()->m_fadeColor, 0x00112233u);
}

TEST_F(FadeDialog, EveryWayOfCancellingLeavesTheEffectUnchanged) {
  const struct {
    const char* name;
    std::function<void(DialogAutomation&)> close;
  } ways[] = {
      {"Cancel", [](DialogAutomation& d) { d.Click(IDCANCEL); }},
      {"Escape", [](DialogAutomation& d) { d.PressEscape(); }},
      {"close box", [](DialogAutomation& d) { d.Close(); }},
      {"no answer", [](DialogAutomation&) {}},
  };
  user.onColour = [](platform::ColorDialogAutomation& c) { c.Choose(0x00FFFFFF); };
  for (const auto& way : ways) {
    user.onDialog = [&](DialogAutomation& d) {
      // The colour comes first because accepting one resets the duration field. Both edits are
      // then pending when the dialog closes, and neither may reach the effect.
      d.Click(kChange);
      d.Type(kField, "8");
      way.close(d);
    };
    effect.Properties();
    EXPECT_EQ(effect.fx.Duration(), 2.0) << way.name;
    EXPECT_EQ(effect.object()->m_fadeColor, 0u) << way.name;
  }
}

TEST_F(FadeDialog, FadeInAndFadeOutOpenTheSameDialog) {
  for (auto create : {CreateVideoFadeIn, CreateVideoFadeOut}) {
    testing::Effect fx(create);
    user.onColour = [](platform::ColorDialogAutomation& c) { c.Choose(0x00FF8000); };
    user.onDialog = [](DialogAutomation& d) {
      // Typing 1.25 before this click would lose it, as the choice puts the stored duration back.
      d.Click(kChange);
      d.Type(kField, "1.25");
      d.Click(IDOK);
    };
    EXPECT_EQ(fx.info->DoPluginProperties(), S_OK);
    EXPECT_EQ(fx.Duration(), 1.25);
    EXPECT_EQ(static_cast<CVideoFadeBase*>(fx.plugin.Get())->m_fadeColor, 0x00FF8000u);
  }
  // One user serves both effects, so the list has an entry for each opening.
  EXPECT_EQ(user.dialogsShown, (std::vector<UINT>{205, 205}));
}

TEST_F(FadeDialog, ShowPropertiesOfThePluginEntryOpensItToo) {
  ComPtr<IPluginEntry> entry;
  ASSERT_EQ(effect.fx.plugin->QueryInterface(IID_IPluginEntry, entry.PutVoid()), S_OK);
  user.onDialog = [](DialogAutomation& d) {
    d.Type(kField, "6");
    d.Click(IDOK);
  };
  EXPECT_EQ(entry->ShowProperties(), S_OK);
  EXPECT_EQ(effect.fx.Duration(), 6.0);
}

TEST_F(FadeDialog, ADialogThatCannotBeCreatedLeavesTheValues) {
  // Calls ShowFadeProperties directly on local values, which must come back as they were when no
  // dialog could be shown.
  platform::ResourceScope none(nullptr);  // no template to be found
  double duration = 3.0;
  COLORREF colour = 0x42;
  ShowFadeProperties(&duration, &colour);
  EXPECT_TRUE(user.dialogsShown.empty());
  EXPECT_EQ(duration, 3.0);
  EXPECT_EQ(colour, 0x42u);
}

TEST_F(FadeDialog, BrushesAreFreedWithTheDialog) {
  const std::size_t before = platform::LiveBrushes();
  user.onColour = [](platform::ColorDialogAutomation& c) { c.Choose(0x00010203); };
  user.onDialog = [&](DialogAutomation& d) {
    d.Click(kChange);
    // The second choice has to free the brush of the first; otherwise the count would be two above
    // the start.
    d.Click(kChange);
    EXPECT_EQ(platform::LiveBrushes(), before + 1) << "one brush at a time";
    d.Click(IDOK);
  };
  effect.Properties();
  EXPECT_EQ(platform::LiveBrushes(), before);
  EXPECT_TRUE(platform::DialogLayerCanUnload());
}

}  // namespace
}  // namespace dravik
