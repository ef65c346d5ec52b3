// The dialog-window layer on either backend: message delivery, the command
// map, field readings, colour dialogs, brushes and the automation that
// stands in for a user.
#include <gtest/gtest.h>

#include "automation.h"
#include "probe_dialog.h"
#include "dravik/framework/module_state.h"
#include "dravik/platform/dialog.h"
#include "dravik/platform/dialog_automation.h"

namespace dravik {
namespace {

using platform::DialogAutomation;

// Drives dialogs through whole modal runs: DoModal calls the handler that the scripted user
// installed, the handler acts on the dialog, and the test then reads the result and what the
// dialog recorded. The fixture makes the module's resources current before a dialog asks for its
// template. A handler runs inside DoModal, so it may capture the test's locals by reference, but
// it must be replaced before another run once those locals are gone.
class DialogLayer : public ::testing::Test {
 protected:
  platform::ResourceScope resources{ModuleInstance()};
  testing::ScriptedUser user;
};

TEST_F(DialogLayer, ModalRunDeliversInitShowPaintAndEndsAsTheUserChose) {
  const struct {
    const char* name;
    std::function<bool(DialogAutomation&)> act;
    INT_PTR result;
    const char* lastEvent;
    // Whether the action itself ends the dialog. Walking away returns with the dialog still open,
    // and the run then ends as a cancel.
    bool endsWhileOpen;
  } cases[] = {
      {"OK button", [](DialogAutomation& d) { return d.Click(IDOK); }, IDOK, "ok", true},
      {"Enter", [](DialogAutomation& d) { return d.PressEnter(); }, IDOK, "ok", true},
      {"Cancel button", [](DialogAutomation& d) { return d.Click(IDCANCEL); }, IDCANCEL, "cancel",
       true},
      {"Escape", [](DialogAutomation& d) { return d.PressEscape(); }, IDCANCEL, "cancel", true},
      {"close box", [](DialogAutomation& d) { return d.Close(); }, IDCANCEL, "cancel", true},
      {"walks away", [](DialogAutomation&) { return true; }, IDCANCEL, "cancel", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProbeDialog dialog;
    bool acted = false;
    user.onDialog = [&](DialogAutomation& d) {
      // All three have been delivered before the handler is called, so a handler works on a dialog
      // that is already initialised and painted.
      EXPECT_EQ(dialog.events, (std::vector<std::string>{"init", "show", "paint"}));
      acted = c.act(d);
      EXPECT_EQ(d.Ended(), c.endsWhileOpen);
      if (c.endsWhileOpen) {
        EXPECT_FALSE(d.Click(IDOK)) << "an ended dialog takes no more input";
      }
    };
    EXPECT_EQ(dialog.DoModal(), c.result);
    // This also fails when the handler was never called, since the flag starts false.
    EXPECT_TRUE(acted);
    ASSERT_FALSE(dialog.events.empty());
    // The window is hidden as the run ends, without a window-shown message.
    EXPECT_EQ(dialog.events.back(), c.lastEvent);
    EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
  }
}

TEST_F(DialogLayer, ADialogEndedDuringInitialisationIsNeverShown) {
  struct EndsAtInit : ProbeDialog {
    BOOL OnInitDialog() override {
      ProbeDialog::OnInitDialog();
      // The code given here becomes DoModal's result directly: the event list holds neither "ok"
      // nor "show", so no button handler ran and no paint was delivered.
      EndDialog(IDOK);
      return TRUE;
    }
  } dialog;
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.events, std::vector<std::string>{"init"});
  EXPECT_TRUE(user.dialogsShown.empty());
}

TEST_F(DialogLayer, MissingTemplateFailsWithoutShowingAnything) {
  // The inner scope takes the place of the fixture's until the test ends, so the template lookup
  // finds nothing. The result is then -1, which differs from both IDOK and IDCANCEL, and not even
  // "init" is delivered.
  platform::ResourceScope none(nullptr);
  ProbeDialog dialog;
  EXPECT_EQ(dialog.DoModal(), -1);
  EXPECT_TRUE(dialog.events.empty());
  EXPECT_TRUE(user.dialogsShown.empty());
}

TEST_F(DialogLayer, CommandMapRoutesClicksAndOnlyClicks) {
  ProbeDialog dialog;
  user.onDialog = [&](DialogAutomation& d) {
    EXPECT_TRUE(d.Click(208));
    EXPECT_FALSE(d.Click(209)) << "a static is no button";
    EXPECT_FALSE(d.Click(999));
    EXPECT_TRUE(d.Type(205, "x"));
    EXPECT_FALSE(d.Type(208, "x")) << "a button takes no text";
    d.PressEscape();
  };
  dialog.DoModal();
  // Only the click on 208 may count. Typing into 205 makes an edit notify its dialog too, and that
  // must not reach the click's handler.
  EXPECT_EQ(std::count(dialog.events.begin(), dialog.events.end(), "change"), 1);
}

TEST_F(DialogLayer, SignedIntegerReadingOfAField) {
  // A failed reading gives 0 with FALSE, so "0" and "" differ only in the flag. Leading blanks and
  // a minus sign are taken; a plus sign or any trailing character is not. Negative values come
  // back wrapped to unsigned, -3 as 4294967293, and a number one past the signed range fails
  // instead of wrapping.
  const struct {
    const char* text;
    UINT value;
    BOOL ok;
  } cases[] = {
      {"42", 42, TRUE},          {"-3", static_cast<UINT>(-3), TRUE},
      {"  7", 7, TRUE},          {"0", 0, TRUE},
      {"", 0, FALSE},            {"-", 0, FALSE},
      {"abc", 0, FALSE},         {"12x", 0, FALSE},
      {"1.5", 0, FALSE},         {"+4", 0, FALSE},
      {"2147483647", 2147483647u, TRUE}, {"2147483648", 0, FALSE},
      {"-2147483648", 0x80000000u, TRUE}, {"99999999999999999999", 0, FALSE},
  };
  for (const auto& c : cases) {
    ProbeDialog dialog;
    user.onDialog = [&](DialogAutomation& d) {
      // A failed ASSERT leaves only this lambda. The dialog is then still open and ends as a
      // cancel, so the loop goes on.
      ASSERT_TRUE(d.Type(205, c.text));
      d.Click(IDOK);
    };
    dialog.DoModal();
    EXPECT_EQ(dialog.readInt, c.value) << '"' << c.text << '"';
    EXPECT_EQ(dialog.readOk, c.ok) << '"' << c.text << '"';
  }
}

TEST_F(DialogLayer, ColourDialogPreselectsOnlyWithTheInitialColourFlag) {
  user.onColour = [](platform::ColorDialogAutomation& c) { c.Choose(0xFF00ABCD); };
  // The colour is passed without CC_RGBINIT, so the dialog ignores it and starts from 0.
  platform::CColorDialog without(0x123456, CC_FULLOPEN);
  EXPECT_EQ(without.DoModal(), IDOK);
  EXPECT_EQ(user.colourInitial, 0u);
  EXPECT_EQ(without.GetColor(), 0x0000ABCDu) << "a colour has no high byte";
  platform::CColorDialog with(0x123456, CC_RGBINIT | CC_FULLOPEN);
  with.DoModal();
  EXPECT_EQ(user.colourInitial, 0x123456u);
  EXPECT_EQ(user.colourFlags, CC_RGBINIT | CC_FULLOPEN);
}

TEST_F(DialogLayer, UnloadIsRefusedWhileADialogLives) {
  EXPECT_TRUE(platform::DialogLayerCanUnload());
  {
    ProbeDialog dialog;
    // It is the object's life that counts, not its run: unloading is refused before DoModal, and
    // below for a colour dialog that is never run.
    EXPECT_FALSE(platform::DialogLayerCanUnload());
    user.onDialog = [](DialogAutomation&) { EXPECT_FALSE(platform::DialogLayerCanUnload()); };
    dialog.DoModal();
  }
  {
    platform::CColorDialog colour;
    EXPECT_FALSE(platform::DialogLayerCanUnload());
  }
  EXPECT_TRUE(platform::DialogLayerCanUnload());
}

TEST_F(DialogLayer, BrushFillsLandInTheControlsSurface) {
  struct PaintDialog : platform::CDialog {
    PaintDialog() : CDialog(205) {}
    platform::CBrush brush;
    void OnPaint() override {
      PAINTSTRUCT ps;
      BeginPaint(&ps);
      platform::CWnd* swatch = GetDlgItem(209);
      platform::CDC* dc = swatch->GetDC();
      // FillRect leaves out the right and bottom edges, so this fills x 2 to 4 and y 2 to 3. Pixel
      // (4, 3) is the last one filled and (5, 3) the first one beside it.
      RECT r{2, 2, 5, 4};
      dc->FillRect(&r, &brush);
      swatch->ReleaseDC(dc);
      EndPaint(&ps);
    }
  };
  const std::size_t brushesBefore = platform::LiveBrushes();
  {
    PaintDialog dialog;
    // The brush must exist before the run, because OnPaint uses it before the handler is called.
    ASSERT_TRUE(dialog.brush.CreateSolidBrush(0x00336699));
    EXPECT_EQ(platform::LiveBrushes(), brushesBefore + 1);
    user.onDialog = [](DialogAutomation& d) {
      EXPECT_EQ(d.Pixel(209, 2, 2), 0x00336699u);
      EXPECT_EQ(d.Pixel(209, 4, 3), 0x00336699u);
      // Beside the fill, the control's own look, whatever the system's
      // colours for it are.
      EXPECT_NE(d.Pixel(209, 5, 3), 0x00336699u) << "right edge is exclusive";
      EXPECT_NE(d.Pixel(209, 0, 0), 0x00336699u) << "the frame";
      COLORREF c;
      // The swatch now shows more than one colour, so there is no single colour to report.
      EXPECT_FALSE(d.SurfaceColour(209, &c));
      d.PressEscape();
    };
    dialog.DoModal();
  }
  // The brush is a member of the dialog, so it is gone only once the block above has ended.
  EXPECT_EQ(platform::LiveBrushes(), brushesBefore);
  // A GetDC without its ReleaseDC would leave this above zero.
  EXPECT_EQ(platform::LiveDeviceContexts(), 0u);
}

}  // namespace
}  // namespace dravik
