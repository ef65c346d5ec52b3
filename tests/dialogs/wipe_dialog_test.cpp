// The wipe properties dialog, driven through DoPluginProperties of a real
// wipe object.
#include <gtest/gtest.h>

#include "automation.h"
#include "effect_harness.h"
#include "wipe/description.h"
#include "wipe/wipe.h"
#include "wipe/wipe_dialog.h"

namespace dravik {
namespace {

using platform::DialogAutomation;

// Checks the wipe dialog's two fields, the pattern list and the duration, and the mapping between
// list positions and pattern codes. As a dialog runs inside Properties, each test sets
// user.onDialog first, and its callback closes the dialog before the stored values are read. Some
// tests write m_wipeType or m_duration directly to fix the state that the dialog opens on.
constexpr int kList = 203;
constexpr int kField = 204;

class WipeDialog : public ::testing::Test {
 protected:
  CVideoWipe* object() { return static_cast<CVideoWipe*>(fx.plugin.Get()); }
  void Properties() { EXPECT_EQ(fx.info->DoPluginProperties(), S_OK); }
  testing::ScriptedUser user;
  testing::Effect fx{CreateVideoWipe};
};

// A code is the list index plus 1, for indexes 0 to 12. Outside that range a code gives -1, the
// list's value for no selection, and an index gives 0, which is no pattern. The extreme values
// check that the range test also holds at the ends of the type.
TEST(WipeTypeMapping, CodesAndListIndices) {
  const struct {
    LONG code, index;
  } both[] = {{1, 0}, {5, 4}, {13, 12}};
  for (const auto& c : both) {
    EXPECT_EQ(TypeToIndex(c.code), c.index);
    EXPECT_EQ(IndexToType(c.index), c.code);
  }
  for (LONG code : {0, -1, 14, 1000, INT32_MIN}) EXPECT_EQ(TypeToIndex(code), -1) << code;
  for (LONG index : {-1, 13, -5, INT32_MAX}) EXPECT_EQ(IndexToType(index), 0) << index;
}

TEST_F(WipeDialog, OpensWithTheDurationAndLeftToRightSelected) {
  user.onDialog = [](DialogAutomation& d) {
    EXPECT_EQ(d.Caption(), "Video Wipe Properties");
    EXPECT_EQ(d.Text(kField), "2.000000");
    EXPECT_EQ(d.Selection(kList), 0);
    EXPECT_EQ(d.Text(kList), "Left To Right");
    EXPECT_EQ(d.Entries(kList),
              (std::vector<std::string>{"Left To Right", "Right To Left", "Top To Bottom",
                                        "Bottom To Top", "Circle From Center", "Circle To Center",
                                        "Checkerboard", "Horizontal Ventian Blind",
                                        "Vertical Ventian Blind", "Horizontal Part",
                                        "Vertical Part", "Clockwise Dial", "Counter-CW Dial"}));
    // The template's list is the description's, which the hosts and the
    // editors read.
    EXPECT_EQ(d.Entries(kList), std::vector<std::string>(std::begin(wipe::kPatternNames),
                                                         std::end(wipe::kPatternNames)));
    d.Click(IDOK);
  };
  Properties();
  EXPECT_EQ(fx.Duration(), 2.0);
  EXPECT_EQ(object()->m_wipeType, 1);
}

TEST_F(WipeDialog, ChosenEntryBecomesItsPatternCode) {
  for (int index : {12, 4, 0, 7}) {
    // Capturing index by reference works because the dialog runs and ends inside Properties, while
    // index still exists.
    user.onDialog = [&](DialogAutomation& d) {
      ASSERT_TRUE(d.Choose(kList, index));
      d.Click(IDOK);
    };
    Properties();
    EXPECT_EQ(object()->m_wipeType, index + 1);
  }
  user.onDialog = [](DialogAutomation& d) {
    EXPECT_TRUE(d.Choose(kList, std::string_view("Counter-CW Dial")));
    d.Click(IDOK);
  };
  Properties();
  EXPECT_EQ(object()->m_wipeType, 13);
}

TEST_F(WipeDialog, NoSelectionGivesCodeZeroAndReopensWithoutOne) {
  object()->m_wipeType = 99;  // no pattern: nothing selected
  user.onDialog = [](DialogAutomation& d) {
    EXPECT_EQ(d.Selection(kList), -1);
    EXPECT_EQ(d.Text(kList), "");
    d.Click(IDOK);
  };
  Properties();
  // Code 99 maps to index -1, so nothing is selected; OK maps -1 back to code 0. Code 0 also maps
  // to -1, so the second round ends at 0 again.
  EXPECT_EQ(object()->m_wipeType, 0);
  user.onDialog = [](DialogAutomation& d) {
    EXPECT_EQ(d.Selection(kList), -1);
    d.Click(IDOK);
  };
  Properties();
  EXPECT_EQ(object()->m_wipeType, 0);
}

TEST_F(WipeDialog, TypingIntoTheListsEditLeavesNoEntrySelected) {
  // The list is closed while the user types; it does not look for the
  // entry that the text begins, and OK then reads no selection.
  for (const char* text : {"Circle To", "vertical p", "Left To Right", "Spiral", ""}) {
    // The round before leaves code 0, which opens with no selection. Code 5 selects Circle From
    // Center first, so it is the typing that clears it, even when the text is an entry's full
    // name.
    object()->m_wipeType = 5;
    user.onDialog = [&](DialogAutomation& d) {
      ASSERT_TRUE(d.Type(kList, text));
      EXPECT_EQ(d.Text(kList), text);
      EXPECT_EQ(d.Selection(kList), -1);
      d.Click(IDOK);
    };
    Properties();
    EXPECT_EQ(object()->m_wipeType, 0) << text;
  }
}

TEST_F(WipeDialog, DurationPassesThroughSingleFloat) {
  user.onDialog = [](DialogAutomation& d) {
    d.Type(kField, "0.1");
    d.Click(IDOK);
  };
  Properties();
  // The typed 0.1 is rounded to single precision and then widened, giving about 0.1000000015. The
  // field shows that as 0.100000, which rounds to the same float, so a second OK changes nothing.
  EXPECT_EQ(fx.Duration(), static_cast<double>(0.1f));
  EXPECT_NE(fx.Duration(), 0.1);
  user.onDialog = [](DialogAutomation& d) {
    EXPECT_EQ(d.Text(kField), "0.100000");
    d.Click(IDOK);
  };
  Properties();
  EXPECT_EQ(fx.Duration(), static_cast<double>(0.1f)) << "confirming unchanged keeps the value";
}

TEST_F(WipeDialog, TypedDurations) {
  // Reading stops at the first character that does not fit: 3.5s gives 3.5 and 0x10 gives 0. The
  // last text has 64 characters, so the cut at 63 drops the 5 and leaves 1. There is no range
  // here, and -1 is stored as it is.
  const struct {
    std::string text;
    double expected;  // 2.0: kept
  } cases[] = {
      {"3.5s", 3.5},
      {"-1", -1.0},
      {"0", 0.0},
      {"abc", 2.0},
      {"", 2.0},
      {"inf", 2.0},
      {"NAN", 2.0},
      {"0x10", 0.0},  // decimal only
      {std::string(62, ' ') + "15", 1.0},  // only 63 characters are read
  };
  for (const auto& c : cases) {
    // Set again for each case, so a result of 2.0 means that the text was refused and the old
    // duration kept.
    object()->m_duration = 2.0;
    user.onDialog = [&](DialogAutomation& d) {
      d.Type(kField, c.text);
      d.PressEnter();
    };
    Properties();
    EXPECT_EQ(fx.Duration(), c.expected) << '"' << c.text << '"';
  }
}

TEST_F(WipeDialog, CancelKeepsBothSettingsAfterEdits) {
  user.onDialog = [](DialogAutomation& d) {
    d.Type(kField, "9");
    d.Choose(kList, 8);
    d.Click(IDCANCEL);
  };
  Properties();
  EXPECT_EQ(fx.Duration(), 2.0);
  EXPECT_EQ(object()->m_wipeType, 1);
}

}  // namespace
}  // namespace dravik
